// SPDX-License-Identifier: GPL-2.0-or-later
// `write FILE`: programs an S-record, Intel HEX or (with --format bin) raw
// binary file, as FWRITE does, with the file read
// and checked before anything touches the converter.
//
// The link options are checked first (a bad --sim option is a usage error).
// FILE is then read completely with the reader of the window's transfer: a
// file that cannot be read (its reason on standard error, after the file's
// name), or that the reader refuses (its message and the Sound beep, as in
// the window, and on standard error the message after the file's name), ends
// the command with exit status 2 before a provider is installed or a
// converter opened, so the simulated board's flash file is not even opened.
// So does a file whose records hold no data byte (an end record alone), with
// its refusal on standard error: writing it would only erase the flash.
// Only then the link is set up and connected as the start-up does; a
// converter that did not open ends the command with exit status 1. The write
// command runs with the checked image in place of the file dialog
// (TransferCheckedImage shows the messages of the file choice and the reading
// as the window does), and the exit status follows its outcome.
//
// --rate and --clock are checked together with the link options
// (bootmode/BitRate.h): a rate that is not usable with the clock is a usage
// error, named with the nearest usable rates. Without either the write is the
// window's, at 38400 bit/s with the converter at 38400; with one of them the
// converter follows the chip's real rate and the clock is checked against the
// chip's inquiry replies. --rate fastest tries the usable rates from the
// highest down (cli/RatedWrite.h).
//
// With --verify, once the end of programming is acknowledged and before the
// final restart, the flash is checked against the image (bootmode/FlashVerify.h):
// the whole programmed range, blocks skipped with --skip-blank included. Exit
// status 0 only when the write ended with the success message and the verify,
// if asked for, passed.
//
// With --serial, --db or --station (cli/ProductionCli.h) the production
// database is opened and the board's value reserved after FILE is read and
// before the link is set up; a failure there ends the command with exit
// status 2. The value is patched into the image, and the attempt goes on
// record whatever the write's end. A gang write's child gets its value ready
// made (--serial-patch) and keeps no record: its parent does.
//
// With --monitor a successful write goes on as the serial monitor
// (cli/MonitorCli.cpp) on the same connection: the link is put at the
// monitor's rate before the final restart, so the restarted program's first
// bytes wait in the converter until the monitor shows them. A failed write
// ends as without it.
//
// The summary of the write ends the output: a line, or with --json the one
// JSON object that replaces the messages. It names the rate, the blocks sent
// and skipped, and the verify's result; a verify that a stop cut short has
// none, and the board's state says that the image is programmed but not
// verified.
#include "cli/ChildProcess.h"
#include "cli/Commands.h"
#include "cli/ConsoleForm.h"
#include "cli/GangWrite.h"
#include "cli/LinkSetup.h"
#include "cli/ProductionCli.h"
#include "cli/RatedWrite.h"
#include "cli/StopSignals.h"
#include "cli/WriteSummary.h"

#include "bootmode/BitRate.h"
#include "bootmode/FlashVerify.h"
#include "bootmode/WriteCommand.h"
#include "host/Console.h"
#include "host/Files.h"
#include "image/FlashImage.h"
#include "image/ImageReader.h"
#include "image/TransferImage.h"
#include "monitor/Monitor.h"
#include "protocol/Protocol.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kNoData = "file holds no data: nothing written ('h8sxwriter erase' erases the flash)";

VerifyMode VerifyModeOf(const CliArgs& args) {
    if (args.verify == "read") return VerifyMode::Read;
    if (args.verify == "sum") return VerifyMode::Sum;
    return VerifyMode::None;
}

}  // namespace

std::string PortOf(const LinkChoice& link, const ConsoleForm& form) {
    switch (link.kind) {
    case LinkChoice::Kind::Port: return link.port;
    case LinkChoice::Kind::Sim: return "sim";
    case LinkChoice::Kind::Scan: break;
    }
    return form.SerialShown();
}

bool ConnectForSummary(const LinkChoice& link, ConsoleForm& form, const CliArgs& args, WriteSummary& s,
                       std::chrono::steady_clock::time_point start) {
    std::string linkError;
    if (int status = InstallLink(link, &linkError); status != kLinkReady) {
        s.outcome = WriteOutcome::Of(WriteResult::LinkFailed, linkError);
        s.exitStatus = status;
        return false;
    }
    if (!ConnectAsStartUp(form, args)) {
        s.outcome = WriteOutcome::Of(WriteResult::LinkFailed);
        s.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s.port = PortOf(link, form);
        s.exitStatus = ExitStatusOf(s.outcome);
        return false;
    }
    return true;
}

int ReportSummary(const CliArgs& args, ConsoleForm& form, WriteSummary& s,
                  const std::function<std::string(const WriteSummary&)>& line) {
    form.Finish();
    if (s.outcome.message.empty()) s.outcome.message = form.LastStatusText();
    if (args.json) {
        std::printf("%s\n", SummaryJson(s).c_str());
    } else if (!args.quiet && s.outcome.result != WriteResult::FileRefused) {
        std::printf("%s\n", (line ? line(s) : SummaryLine(s)).c_str());
    }
    std::fflush(stdout);
    return s.exitStatus;
}

namespace {

// The end of the write: the summary (a line, or the JSON object) and the
// exit status.
int Report(const CliArgs& args, ConsoleForm& form, WriteSummary& s) { return ReportSummary(args, form, s); }

}  // namespace

int ExitStatusOf(const WriteOutcome& outcome) {
    switch (outcome.result) {
    case WriteResult::Done: return kExitOk;
    case WriteResult::FileRefused: return kExitUsage;
    case WriteResult::Cancelled:
    case WriteResult::TargetFailed:
    case WriteResult::VerifyFailed:
    case WriteResult::LinkFailed:
    case WriteResult::Busy:
    case WriteResult::Interrupted:
    case WriteResult::Crashed:
    case WriteResult::TimedOut: break;
    }
    return kExitFailure;
}

std::string ReadFailure(const std::string& path) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return std::strerror(errno);
    std::fgetc(file);
    const bool failed = std::ferror(file);
    const int err = errno;
    std::fclose(file);
    return failed ? std::strerror(err) : "cannot be read";
}

ImageReadOptions ImageReadOptionsOf(const CliArgs& args) {
    ImageReadOptions options;
    options.format = args.format;
    options.binaryAddress = args.address;
    return options;
}

ConsoleForm::Verbosity VerbosityOf(const CliArgs& args) {
    if (args.json) return ConsoleForm::Verbosity::Silent;
    if (args.quiet) return ConsoleForm::Verbosity::Quiet;
    if (args.verbose) return ConsoleForm::Verbosity::Verbose;
    return ConsoleForm::Verbosity::Normal;
}

int PlanWriteRates(const CliArgs& args, ClockSetup* clock, std::vector<RatePlan>* plans) {
    clock->inputUnits = args.clockUnits;
    if (args.rateFastest) {
        *plans = UsableRates(*clock);
        if (plans->empty()) {
            std::fprintf(stderr, "h8sxwriter: no bit rate is usable with a %.2f MHz clock\n",
                         clock->inputUnits / 100.0);
            return kExitUsage;
        }
    } else if (args.rateGiven || args.clockGiven) {
        const RatePlan plan = PlanRate(args.rateGiven ? args.rate : proto::kWriteBitRate, *clock);
        if (!plan.usable) {
            std::fprintf(stderr, "h8sxwriter: %s\n", RateRefusal(plan, *clock).c_str());
            return kExitUsage;
        }
        plans->push_back(plan);
    }
    return kLinkReady;
}

int RunWrite(const CliArgs& args) {
    if (IsGangWrite(args)) return RunGangWrite(args);
    LinkChoice link = args.link;
    if (int status = CheckLink(link); status != kLinkReady) return status;

    ClockSetup clock;
    std::vector<RatePlan> plans;  // the rates to try, in order; empty: the window's
    if (int status = PlanWriteRates(args, &clock, &plans); status != kLinkReady) return status;

    // SIGINT, SIGTERM and SIGHUP stop the write at its next safe point
    // instead of killing it mid-frame; the board stays in boot mode.
    StopSignals stopSignals;
    ConsoleForm form(VerbosityOf(args));
    // On a terminal the messages share one line, as on the window's status
    // line; in a pipe or a file every message keeps a line of its own.
    form.SetStatusOnOneLine(IsTerminal(1));
    form.SetEventOutput(ChildChannelDescriptor(args.progressFd));
    form.StopOnSignals(true);
    WriteSummary summary;
    summary.file = args.file;
    if (link.kind != LinkChoice::Kind::Scan) summary.port = PortOf(link, form);
    summary.board = BoardState::Untouched;

    FlashImage image;
    const ReadResult read = ReadImageFile(args.file, image, ImageReadOptionsOf(args));
    if (read.outcome == ReadOutcome::CannotOpen) {
        const std::string why = ReadFailure(args.file);
        if (!args.json) {
            std::fprintf(stderr, "h8sxwriter: %s: %s\n", args.file.c_str(), why.c_str());
            return kExitUsage;
        }
        summary.outcome = WriteOutcome::Of(WriteResult::FileRefused, why);
        summary.exitStatus = kExitUsage;
        return Report(args, form, summary);
    }
    if (!read.Accepted()) {
        // The status line as the window shows it, and on standard error the
        // refusal with the file's name.
        form.ShowStatus(read.message);
        std::fprintf(stderr, "h8sxwriter: %s: %s\n", args.file.c_str(), read.message.c_str());
        form.SoundBeep();
        summary.outcome = WriteOutcome::Of(WriteResult::FileRefused);
        summary.exitStatus = kExitUsage;
        return Report(args, form, summary);
    }
    summary.imageBytes = image.ImageLength;
    if (read.dataBytes == 0) {
        if (!args.json) std::fprintf(stderr, "h8sxwriter: %s: %s\n", args.file.c_str(), kNoData);
        form.SoundBeep();
        summary.outcome = WriteOutcome::Of(WriteResult::FileRefused, kNoData);
        summary.exitStatus = kExitUsage;
        return Report(args, form, summary);
    }

    // The production database and the board's value, before anything
    // touches the board; the value is patched into the image, and the block
    // holding it is sent even when it is blank.
    ProductionWrite production;
    if (!StartProduction(args, image, {summary.port.empty() ? "scan" : summary.port}, &production)) return kExitUsage;
    const SerialPatch* patch = args.patchGiven              ? &args.patch
                               : production.patches.empty() ? nullptr
                                                            : &production.patches.front();
    ProgramOptions programming;
    programming.skipBlank = args.skipBlank;
    if (patch) {
        ApplyPatch(image, *patch);
        PatchProgramOptions(*patch, &programming);
        summary.serial = patch->text;
        summary.imageBytes = image.ImageLength;
    }
    // The end of the command from here on: the attempt on record, then the
    // summary.
    const auto Finish = [&] {
        std::string converter;
        if (link.kind == LinkChoice::Kind::Port) converter = ConverterSerialOf(link.port);
        if (link.kind == LinkChoice::Kind::Scan) converter = form.SerialShown();
        WriteSummary recorded = summary;
        if (recorded.outcome.message.empty()) recorded.outcome.message = form.LastStatusText();
        RecordAttempt(production, 0, recorded, converter);
        return Report(args, form, summary);
    };

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (!ConnectForSummary(link, form, args, summary, start)) return Finish();
    summary.port = PortOf(link, form);

    const VerifyMode mode = VerifyModeOf(args);
    const uint32_t end = image.ProgrammedEnd();
    form.SetProgressBytes(image.ImageLength);
    form.CheckStop();  // a signal during the connection: the write does not begin
    const TransferStep transfer = [&](FormCore& f) {
        const WriteOutcome written = TransferCheckedImage(f, image, read, programming);
        if (written.Done() && mode != VerifyMode::None) {
            // The verify's own bar, over the range it compares.
            form.SetProgressLabel("verifying");
            form.SetProgressBytes(mode == VerifyMode::Read ? end : 0);
        }
        WriteOutcome checked = VerifyAfterWrite(f, written, image.Bytes(), end, mode);
        // The restarted program talks at the monitor's rate from its first
        // byte: the link is there before the restart, and nothing purges
        // what it receives until the monitor shows it.
        if (args.monitorAfter && checked.Done()) UseMonitorRate(f);
        return checked;
    };
    const WriteOutcome outcome =
        plans.empty() ? Button1Click(form, transfer) : WriteAtRates(form, transfer, plans, clock, args.rateFastest);

    summary.Conclude(outcome, image.ImageLength, args.skipBlank);
    summary.elapsedSeconds = elapsed();
    summary.exitStatus = ExitStatusOf(outcome);
    if (outcome.result == WriteResult::Interrupted) {
        const int signal = form.StopSignal();
        summary.exitStatus = ExitStatusOfSignal(signal);
        summary.outcome.message = "interrupted by " + StopSignalName(signal);
        form.ReportStop("write " + summary.outcome.message + "; the board is " +
                        DescribeBoard(summary.board, summary.programmedTo));
    }
    const int status = Finish();
    if (!args.monitorAfter || status != kExitOk) return status;
    return RunMonitorOn(form, args);
}
