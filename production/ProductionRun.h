// SPDX-License-Identifier: GPL-2.0-or-later
// A production write's use of the database: the checks before it, a value
// for each board, and each board's attempt on record.
//
// Contract
// - OpenProductionRun checks, in this order and before anything touches a
//   board: the --serial-list file (read, every line well-formed, no
//   duplicate, all of one length), the place of the value in the flash, the
//   format against the list's values; then it opens the database, delivers
//   this database's entries of the local journal and takes back the
//   reservations of this station's writers that ended without finishing.
//   What it did is told in `notes` (one line each). nullptr with a one-line
//   *error when anything failed: the caller ends with exit status 2.
// - Reserve gives one value per board (in one transaction) and the patch
//   that writes it; with neither --serial nor --serial-list it gives no
//   patches and reserves nothing. A list too short for the boards, or a value
//   too large for its format, is refused with nothing left reserved.
// - Finish records board `index`'s attempt (the series, value and station
//   filled in) and makes its value done or returns it, in one transaction.
//   When the database does not take it, the entry goes to the journal and
//   *note says so; the write's result stands either way. After one such
//   failure the run's later boards go to the journal without trying the
//   database again.
#pragma once

#include "production/ProductionStore.h"
#include "production/SerialFormat.h"
#include "production/SerialPatch.h"

#include <memory>
#include <string>
#include <vector>

struct ProductionSetup {
    bool serial = false;  // --serial given
    SerialPlace place;
    std::string listPath;  // --serial-list FILE; empty: a counter
    std::string series;    // the series' name
    std::string db;        // --db; empty: H8SXWRITER_DB or the default file
    std::string station;   // --station; empty: the host name
};

class ProductionRun {
public:
    virtual ~ProductionRun() = default;
    virtual const std::string& Station() const = 0;
    virtual bool Reserve(const std::vector<std::string>& ports, std::vector<SerialPatch>* patches,
                         std::string* error) = 0;
    virtual void Finish(size_t index, bool done, AttemptRecord record, std::string* note) = 0;
};

std::unique_ptr<ProductionRun> OpenProductionRun(const ProductionSetup& setup, std::vector<std::string>* notes,
                                                 std::string* error);

// The station's default name: the host name.
std::string HostName();
