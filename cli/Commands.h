// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of the command line, each run on parsed arguments; the result
// is the exit status: 0 success, 1 a failure of the target or the link, 2 a
// usage or file error.
#pragma once

#include "bootmode/BitRate.h"
#include "cli/CliArgs.h"
#include "cli/ConsoleForm.h"
#include "cli/WriteSummary.h"
#include "core/WriteOutcome.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The exit status of a write's outcome: 0 done, 2 a refused file, 1 anything
// else.
int ExitStatusOf(const WriteOutcome& outcome);

// The rates a write tries (--rate, --clock; none: the window's 38400), with
// a refusal printed and the usage status for a rate that is not usable, or
// kLinkReady (cli/LinkSetup.h).
int PlanWriteRates(const CliArgs& args, ClockSetup* clock, std::vector<RatePlan>* plans);

// Why the file at `path` could not be read, in the system's words.
std::string ReadFailure(const std::string& path);
// How a write reads its FILE: --format and --address.
ImageReadOptions ImageReadOptionsOf(const CliArgs& args);
// The messages a write or an erase shows: --json, --quiet, --verbose.
ConsoleForm::Verbosity VerbosityOf(const CliArgs& args);

// What the summaries of a write and an erase share (cli/WriteCli.cpp): the
// port they name, and the end of the command: the form finished, then the
// summary as JSON (--json), or its line (`line`, by default the write's
// SummaryLine) unless quiet or the file was refused; the exit status.
std::string PortOf(const LinkChoice& link, const ConsoleForm& form);
int ReportSummary(const CliArgs& args, ConsoleForm& form, WriteSummary& s,
                  const std::function<std::string(const WriteSummary&)>& line = {});
// The link of a write or an erase installed, then connected as at start-up.
// On a failure `s` holds the link-failed outcome and its exit status (and,
// when the link was installed, the time since `start` and the port), and
// the result is false.
bool ConnectForSummary(const LinkChoice& link, ConsoleForm& form, const CliArgs& args, WriteSummary& s,
                       std::chrono::steady_clock::time_point start);

// A write of one board, or a gang write (cli/GangWrite.h).
int RunWrite(const CliArgs& args);
int RunErase(const CliArgs& args);
int RunMonitor(const CliArgs& args);
// The monitor on a form already connected (write --monitor after its write).
int RunMonitorOn(ConsoleForm& form, const CliArgs& args);
int RunReset(const CliArgs& args);
int RunList(const CliArgs& args);
int RunSim(const CliArgs& args);
int RunRates(const CliArgs& args);
// The production record and the series (cli/ProductionCli.cpp).
int RunLog(const CliArgs& args);
int RunSeries(const CliArgs& args);
