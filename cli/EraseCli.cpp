// SPDX-License-Identifier: GPL-2.0-or-later
// `erase`: erases the target's flash on purpose, with the write's own way in
// and out.
//
// The link is checked and installed and the start-up connection made; then
// the write command runs with the blank check in place of the transfer: the
// restarts, the bit-rate adjustment and the boot-mode sequence up to the
// erase and the user-area selection, with the window's messages; then the
// blank check of the user area (0x4D) and its outcome; then the restart of
// the target (which, with an erased flash, runs nothing).
//
// As a write does, it ends with a summary: the line
//   "summary: erase, 38400 bit/s, 1.21 s, blank check OK"
// (the outcome and the board's state added when it did not pass), or with
// --json the write's JSON object, its file empty and no image, its message
// the blank check's. SIGINT, SIGTERM and SIGHUP stop it at
// the next safe point, as they stop a write: the board stays in boot mode,
// a line says what it holds, and the exit status is 128 + the signal.
// Otherwise 0 only when the blank check passed, 1 for a failed stage or blank
// check, 2 for a usage error.
#include "cli/Commands.h"
#include "cli/ConsoleForm.h"
#include "cli/LinkSetup.h"
#include "cli/StopSignals.h"
#include "cli/WriteSummary.h"

#include "bootmode/FlashVerify.h"
#include "bootmode/WriteCommand.h"
#include "core/BoardState.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// The erase's summary line.
std::string EraseLine(const WriteSummary& s) {
    const WriteOutcome& o = s.outcome;
    std::string t = "summary: erase";
    if (o.bitRate) t += ", " + std::to_string(o.bitRate) + " bit/s";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", s.elapsedSeconds);
    t += std::string(", ") + seconds;
    if (o.Done()) return t + ", blank check OK";
    if (o.stage == WriteStage::BlankCheck) return t + ", blank check FAILED: " + o.message;
    t += ", " + OutcomeText(s);
    if (TellsBoardState(s)) t += "; board: " + DescribeBoard(s.board, s.programmedTo);
    return t;
}

}  // namespace

int RunErase(const CliArgs& args) {
    LinkChoice link = args.link;
    if (int status = CheckLink(link); status != kLinkReady) return status;

    // SIGINT, SIGTERM and SIGHUP stop the erase at its next safe point.
    StopSignals stopSignals;
    ConsoleForm form(VerbosityOf(args));
    form.StopOnSignals(true);
    WriteSummary summary;
    if (link.kind != LinkChoice::Kind::Scan) summary.port = PortOf(link, form);
    summary.board = BoardState::Untouched;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };

    if (!ConnectForSummary(link, form, args, summary, start)) return ReportSummary(args, form, summary, EraseLine);
    summary.port = PortOf(link, form);
    form.CheckStop();  // a signal during the connection: the erase does not begin

    const WriteOutcome outcome = Button1Click(form, [](FormCore& f) { return CheckErased(f); });
    summary.outcome = outcome;
    summary.elapsedSeconds = elapsed();
    summary.exitStatus = ExitStatusOf(outcome);
    const WriteStage stage = outcome.stage;
    if (!(outcome.Done() || stage > WriteStage::NewBitRateConfirm)) summary.outcome.bitRate = 0;
    if (outcome.Done()) summary.outcome.stage = WriteStage::None;
    // Once the blank check ran, the flash was erased and the target restarted.
    summary.board = outcome.Done() || (outcome.result == WriteResult::TargetFailed && stage == WriteStage::BlankCheck)
                        ? BoardState::RestartedErased
                        : BoardStateAfter(outcome);
    if (outcome.result == WriteResult::Interrupted) {
        const int signal = form.StopSignal();
        summary.exitStatus = ExitStatusOfSignal(signal);
        summary.outcome.message = "interrupted by " + StopSignalName(signal);
        form.ReportStop("erase " + summary.outcome.message + "; the board is " +
                        DescribeBoard(summary.board, summary.programmedTo));
    }
    return ReportSummary(args, form, summary, EraseLine);
}
