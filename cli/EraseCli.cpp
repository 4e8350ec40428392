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
// --json the write's JSON object, its file empty, no image and the blank
// check as its verify ("mode":"blank"). SIGINT, SIGTERM and SIGHUP stop it at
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
    std::string t = "summary: erase";
    if (s.bitRate) t += ", " + std::to_string(*s.bitRate) + " bit/s";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", s.elapsedSeconds);
    t += std::string(", ") + seconds;
    if (s.verify) t += s.verify->ok ? ", blank check OK" : ", blank check FAILED: " + s.verify->message;
    if (s.end != WriteEnd::Done && !s.verify) t += ", " + OutcomeText(s);
    if (s.end != WriteEnd::Done && !s.verify && TellsBoardState(s))
        t += "; board: " + DescribeBoard(s.board, s.programmedTo);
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

    std::string linkError;
    if (int status = InstallLink(link, &linkError); status != kLinkReady) {
        summary.end = WriteEnd::LinkFailed;
        summary.message = linkError;
        summary.exitStatus = status;
        return ReportSummary(args, form, summary, EraseLine(summary));
    }
    if (!ConnectAsStartUp(form, args)) {
        summary.end = WriteEnd::LinkFailed;
        summary.elapsedSeconds = elapsed();
        summary.port = PortOf(link, form);
        summary.exitStatus = ExitStatusOf(WriteOutcome::Of(WriteResult::LinkFailed));
        return ReportSummary(args, form, summary, EraseLine(summary));
    }
    summary.port = PortOf(link, form);
    form.CheckStop();  // a signal during the connection: the erase does not begin

    bool checked = false;
    VerifySummary blank;
    blank.mode = "blank";
    const WriteOutcome outcome = Button1Click(form, [&](FormCore& f) {
        WriteOutcome o = CheckErased(f);
        checked = true;
        blank.ok = o.Done();
        blank.message = o.message;
        return o;
    });

    summary.elapsedSeconds = elapsed();
    summary.end = WriteEndOf(outcome.result);
    summary.exitStatus = ExitStatusOf(outcome);
    summary.message = outcome.message;
    const WriteStage stage = outcome.stage;
    if (outcome.bitRate != 0 && (outcome.Done() || stage > WriteStage::NewBitRateConfirm))
        summary.bitRate = outcome.bitRate;
    if (!outcome.Done() && stage != WriteStage::None) summary.stage = static_cast<int>(stage);
    if (checked && outcome.result != WriteResult::Interrupted) {
        // The blank check ran: the flash was erased and the target restarted.
        summary.verify = blank;
        summary.board = BoardState::RestartedErased;
    } else {
        summary.board = BoardStateAfter(outcome);
    }
    if (outcome.result == WriteResult::Interrupted) {
        const int signal = form.StopSignal();
        summary.exitStatus = ExitStatusOfSignal(signal);
        summary.message = "interrupted by " + StopSignalName(signal);
        form.ReportStop("erase " + summary.message + "; the board is " +
                        DescribeBoard(summary.board, summary.programmedTo));
    }
    return ReportSummary(args, form, summary, EraseLine(summary));
}
