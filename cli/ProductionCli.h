// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's side of production writes: the database opened and
// every board's value reserved before any board is touched, each attempt on
// record afterwards; and the commands `log` and `series`.
//
// Contract
// - A write keeps a record when it has --serial, --db or --station (with or
//   without a value per board); H8SXWRITER_DB alone only names the database.
// - StartProduction runs before the link is set up: every check of the
//   production options, the database's opening (with the journal's delivery
//   and the take-back of dead writers' reservations, each told on standard
//   error) and the reservation of one value per board. A failure is one line
//   on standard error, "h8sxwriter: ...", and false: the command ends with
//   exit status 2 and no board has been touched.
// - RecordAttempt puts board i's attempt on record from its summary; its
//   value is done only when the summary says done. When the database does
//   not take it the entry goes to the journal, and standard error says so.
// - `log` prints the record: aligned columns, --csv (a header line, then one
//   row per attempt, fields quoted as RFC 4180 asks) or --json (an array).
//   `series` creates a series or shows where it stands. Both end with exit
//   status 2 when the database cannot be opened.
#pragma once

#include "cli/CliArgs.h"
#include "cli/WriteSummary.h"
#include "image/FlashImage.h"
#include "production/ProductionRun.h"

#include <memory>
#include <string>
#include <vector>

bool KeepsRecord(const CliArgs& args);

struct ProductionWrite {
    std::unique_ptr<ProductionRun> run;  // null: no record kept
    std::vector<SerialPatch> patches;    // one per board; empty without --serial
    std::string file;
    std::string imageSha256;
};

// `ports`: one name per board, in order.
bool StartProduction(const CliArgs& args, const FlashImage& image, const std::vector<std::string>& ports,
                     ProductionWrite* out);
void RecordAttempt(ProductionWrite& production, size_t board, const WriteSummary& summary,
                   const std::string& converter);

// The series' name: --series, else FILE's name without folder and extension.
std::string SeriesNameOf(const CliArgs& args);
// The USB serial number of the FTDI converter at `port`, "" when unknown.
std::string ConverterSerialOf(const std::string& port);
// The gang child's option that gives it `patch`.
std::string SerialPatchOption(const SerialPatch& patch);
