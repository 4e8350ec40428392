// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/GangWrite.h"

#include "cli/ChildProcess.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/JsonValue.h"
#include "cli/LinkSetup.h"
#include "cli/ProductionCli.h"
#include "cli/Progress.h"
#include "cli/StopSignals.h"
#include "cli/WriteSummary.h"

#include "host/Console.h"
#include "host/Files.h"
#include "image/FlashImage.h"
#include "image/ImageReader.h"
#include "link/SystemPorts.h"
#include "sim/SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kRedraw = std::chrono::milliseconds(100);

struct Board {
    std::string name;  // as the display shows it
    LinkChoice link;
    std::unique_ptr<ChildProcess> child = std::make_unique<ChildProcess>();
    std::string buffered[3];  // the child's events, standard output, standard error
    bool launched = false;
    bool reaped = false;
    ChildProcess::End end;
    SteadyClock::time_point started;

    // What the events said so far.
    std::string lastText;
    uint64_t done = 0, total = 0;
    double programmingSeconds = 0;

    bool ended = false;
    WriteSummary summary;

    // The time limit, and what happened once it or a stop ran out.
    SteadyClock::time_point deadline = SteadyClock::time_point::max();
    bool killed = false;
    SteadyClock::time_point killedAt;
    std::string killReason;

    // Production: the USB serial number of its converter, when known, and
    // the option that gives the child its value.
    std::string converter;
    std::string patchOption;
    std::optional<std::string> serial;

    // The summary's port: the device, or the simulated board's name.
    const std::string& Port() const { return link.kind == LinkChoice::Kind::Sim ? name : link.port; }
};

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// True when the --sim text "KEY=VALUE,..." sets `key`.
bool HasKey(const std::string& options, const std::string& key) {
    size_t at = 0;
    while (at <= options.size()) {
        const size_t comma = std::min(options.find(',', at), options.size());
        const std::string item = options.substr(at, comma - at);
        if (item.substr(0, item.find('=')) == key) return true;
        at = comma + 1;
    }
    return false;
}

// The path with its links resolved, or as given when it does not exist (yet).
std::string Resolved(const std::string& path) { return CanonicalPath(path); }

// The boards the arguments name; false with a message when there is none, or
// when two of them would be the same board.
bool BoardsOf(const CliArgs& args, std::vector<Board>* boards, std::string* error) {
    if (args.all) {
        for (const LinkProvider::Entry& converter : MakeSystemProvider()->List()) {
            Board b;
            b.name = converter.serial;
            b.converter = converter.serial;
            b.link.kind = LinkChoice::Kind::Port;
            b.link.port = converter.path;
            boards->push_back(std::move(b));
        }
        if (boards->empty()) *error = "no converter found";
        return !boards->empty();
    }
    int sims = 0;
    std::vector<std::string> places;  // flash files and devices, each only once
    for (const LinkChoice& link : args.boards) {
        Board b;
        b.link = link;
        std::string place;
        if (link.kind == LinkChoice::Kind::Sim) {
            b.name = "sim" + std::to_string(++sims);
            // Each simulated board has a flash of its own: without flash= it
            // lies next to the single board's, numbered.
            if (!HasKey(link.simOptions, "flash")) {
                std::string dir = DefaultSimFlashPath();
                dir.erase(dir.find_last_of(kPathSeparators) + 1);
                b.link.simOptions += (link.simOptions.empty() ? "" : ",") + std::string("flash=") + dir + "simflash-" +
                                     std::to_string(sims) + ".bin";
            }
            SimOptions options;
            if (ParseSimOptions(b.link.simOptions, &options, error) && !options.flashPath.empty())
                place = Resolved(options.flashPath);
        } else {
            b.name = link.port;
            b.converter = ConverterSerialOf(link.port);
            place = Resolved(link.port);
        }
        if (!place.empty() && std::find(places.begin(), places.end(), place) != places.end()) {
            *error = link.kind == LinkChoice::Kind::Sim ? "two simulated boards share the flash file " + place
                                                        : "the port " + link.port + " is given twice";
            return false;
        }
        places.push_back(place);
        boards->push_back(std::move(b));
    }
    return true;
}

std::string LinkOption(const LinkChoice& link) {
    if (link.kind == LinkChoice::Kind::Port) return "--port=" + link.port;
    return link.simOptions.empty() ? "--sim" : "--sim=" + link.simOptions;
}

// One event line from a child.
void TakeEvent(Board& b, const std::string& line) {
    JsonValue v;
    if (!ParseJson(line, &v)) return;
    const std::string event = v.String("event").value_or("");
    if (event == "status") {
        b.lastText = v.String("text").value_or("");
    } else if (event == "progress") {
        b.done = static_cast<uint64_t>(v.Number("done").value_or(0));
        b.total = static_cast<uint64_t>(v.Number("total").value_or(0));
        b.programmingSeconds = v.Number("elapsed_s").value_or(0);
    }
}

// Takes what the board's child sent so far; handles its complete events.
void Drain(Board& b) {
    if (!b.launched) return;
    b.child->Take(b.buffered);
    for (size_t nl; (nl = b.buffered[0].find('\n')) != std::string::npos;) {
        TakeEvent(b, b.buffered[0].substr(0, nl));
        b.buffered[0].erase(0, nl + 1);
    }
}

// The last line of `text` that is not empty.
std::string LastLine(const std::string& text) {
    const size_t last = text.find_last_not_of('\n');
    if (last == std::string::npos) return "";
    const size_t newline = text.rfind('\n', last);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, last + 1 - start);
}

// The board's summary, once its child has ended.
void Conclude(Board& b, const std::string& file) {
    WriteSummary s;
    if (!SummaryFromJson(LastLine(b.buffered[1]), &s)) {
        s = WriteSummary();
        s.file = file;
        s.outcome = WriteOutcome::Of(WriteResult::Crashed);
        s.board = BoardState::Unknown;
        s.exitStatus = kExitFailure;
        s.elapsedSeconds = std::chrono::duration<double>(SteadyClock::now() - b.started).count();
        const std::string err = LastLine(b.buffered[2]);
        if (!err.empty())
            s.outcome.message = err;
        else if (b.end.signalled)
            s.outcome.message = "ended by signal " + b.end.signalName;
        else
            s.outcome.message = "ended with status " + std::to_string(b.end.status) + " without a summary";
    }
    s.port = b.Port();
    if (b.serial) s.serial = b.serial;
    b.summary = s;
    b.ended = true;
}

// Ends a child that did not end in time.
void Kill(Board& b, const std::string& reason) {
    if (b.reaped || b.killed) return;
    b.child->Kill();
    b.killed = true;
    b.killedAt = SteadyClock::now();
    b.killReason = reason;
}

// The summary of a board whose child was killed.
void ConcludeTimedOut(Board& b, const std::string& file) {
    WriteSummary s;
    s.file = file;
    s.port = b.Port();
    s.outcome = WriteOutcome::Of(WriteResult::TimedOut, b.killReason);
    s.board = BoardState::Unknown;
    s.exitStatus = kExitFailure;
    s.elapsedSeconds = std::chrono::duration<double>(SteadyClock::now() - b.started).count();
    if (b.serial) s.serial = b.serial;
    b.summary = s;
    b.ended = true;
}

std::string EndText(const WriteSummary& s) {
    std::string t = s.serial ? "serial " + *s.serial + ", " : std::string();
    t += OutcomeText(s);
    if (!s.outcome.message.empty()) t += " (" + s.outcome.message + ")";
    t += ", " + Seconds(s.elapsedSeconds);
    if (s.outcome.verify.mode != VerifyMode::None) t += ", " + VerifyResultText(s.outcome.verify);
    if (TellsBoardState(s)) t += "; board: " + DescribeBoard(s.board, s.programmedTo);
    return t;
}

// The live line of a board.
std::string LiveText(const Board& b) {
    const std::string serial = b.serial ? "serial " + *b.serial + ", " : std::string();
    if (b.ended) return serial + OutcomeText(b.summary) + ", " + Seconds(b.summary.elapsedSeconds);
    std::string t = serial + (b.lastText.empty() ? "starting" : b.lastText);
    if (b.total > 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %3d%%", static_cast<int>(b.done * 100 / b.total));
        t = Pad(t, 28) + buf;
        if (b.done > 0 && b.programmingSeconds > 0) t += "  " + FormatBytes(b.done / b.programmingSeconds) + "/s";
    }
    return t;
}

class LiveDisplay {
public:
    explicit LiveDisplay(const std::vector<Board>& boards) : boards_(boards) {
        for (const Board& b : boards_) nameWidth_ = std::max(nameWidth_, b.name.size());
    }

    void Draw(bool force) {
        const auto now = SteadyClock::now();
        if (!force && drawn_ && now - lastDraw_ < kRedraw) return;
        lastDraw_ = now;
        const size_t width = static_cast<size_t>(TerminalColumns(1));
        std::string out;
        if (drawn_) out += "\033[" + std::to_string(boards_.size()) + "A";
        for (const Board& b : boards_) {
            std::string line = Pad(b.name, nameWidth_) + "  " + LiveText(b);
            // A line that wraps would throw the cursor arithmetic off.
            if (line.size() >= width) line.resize(width - 1);
            out += "\r" + line + "\033[K\n";
        }
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
        drawn_ = true;
    }

private:
    const std::vector<Board>& boards_;
    size_t nameWidth_ = 5;
    bool drawn_ = false;
    SteadyClock::time_point lastDraw_;
};

void PrintTable(const std::vector<Board>& boards) {
    // The serial column only when the boards were given values.
    const bool serials = std::any_of(boards.begin(), boards.end(), [](const Board& b) { return b.serial.has_value(); });
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"board", "outcome", "stage", "time", "verify", "message"});
    if (serials) rows[0].insert(rows[0].begin() + 1, "serial");
    for (const Board& b : boards) {
        const WriteSummary& s = b.summary;
        const WriteOutcome& o = s.outcome;
        std::string verify = "-";
        if (o.verify.mode != VerifyMode::None) verify = o.verify.passed ? "OK" : "FAILED";
        rows.push_back({b.name, WriteResultName(o.result),
                        o.stage != WriteStage::None ? std::to_string(static_cast<int>(o.stage)) : "-",
                        Seconds(s.elapsedSeconds), verify, o.message});
        if (serials) rows.back().insert(rows.back().begin() + 1, s.serial.value_or("-"));
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) line += c + 1 < row.size() ? Pad(row[c], widths[c] + 2) : row[c];
        std::printf("%s\n", line.c_str());
    }
    // What the boards that did not get their new program were left with.
    for (const Board& b : boards)
        if (TellsBoardState(b.summary))
            std::printf("%s: %s\n", b.name.c_str(), DescribeBoard(b.summary.board, b.summary.programmedTo).c_str());
}

}  // namespace

double GangDeadlineSeconds(uint32_t imageBytes, const std::vector<RatePlan>& plans, bool verify) {
    constexpr double kSequence = 20;    // restarts, bit-rate adjustment and the inquiries, with their waits
    constexpr double kErase = 30;       // the chip's longest erase
    constexpr double kPerBlock = 0.05;  // programming a block, and the host's turnaround
    constexpr double kMargin = 30;
    const double blocks = imageBytes / 128.0 + 2;  // and the one with the trailer
    std::vector<RatePlan> rates = plans;
    if (rates.empty()) rates.push_back(PlanRate(38400, ClockSetup{}));
    double seconds = kMargin;
    for (const RatePlan& r : rates) {
        const double programming = blocks * (2 * r.BlockSeconds() + kPerBlock);
        seconds += kSequence + kErase + programming * (verify ? 2 : 1);
    }
    return seconds;
}

bool IsGangWrite(const CliArgs& args) { return args.all || args.boards.size() > 1; }

std::vector<std::string> ChildArguments(const std::vector<std::string>& argv, const LinkChoice& board, int progressFd,
                                        const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    size_t i = 0;
    for (; i < argv.size(); ++i) {
        const std::string& s = argv[i];
        if (s == "--") break;
        const CliOption* o = s.size() > 1 && s[0] == '-' ? FindOption(s.substr(0, s.find('='))) : nullptr;
        const bool valueBehind = o && o->value == OptionValue::Required && s.find('=') == std::string::npos;
        if (o && !o->passedToGangChild) {
            if (valueBehind) ++i;  // and its value
            continue;
        }
        out.push_back(s);
        if (valueBehind && i + 1 < argv.size()) out.push_back(argv[++i]);
    }
    out.push_back(LinkOption(board));
    out.push_back("--json");
    out.push_back("--progress-fd=" + std::to_string(progressFd));
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(i, argv.size())), argv.end());
    return out;
}

int RunGangWrite(const CliArgs& args) {
    // The boards and their link options.
    std::vector<Board> boards;
    std::string error;
    if (!BoardsOf(args, &boards, &error)) {
        std::fprintf(stderr, "h8sxwriter: %s\n", error.c_str());
        if (!args.all) return kExitUsage;
        if (args.json) std::printf("%s\n", SummaryJsonArray({}).c_str());
        return kExitFailure;
    }
    for (Board& b : boards) {
        LinkChoice checked = b.link;
        if (int status = CheckLink(checked); status != kLinkReady) return status;
    }
    // A rate that the chip or the converter cannot use is refused here once,
    // not by every child.
    ClockSetup clock;
    std::vector<RatePlan> plans;
    if (int status = PlanWriteRates(args, &clock, &plans); status != kLinkReady) return status;

    // The file, once, before any board is touched.
    FlashImage image;
    const ReadResult read = ReadImageFile(args.file, image, ImageReadOptionsOf(args));
    if (!read.Accepted()) {
        std::string message = read.message;
        if (read.outcome == ReadOutcome::CannotOpen) message = ReadFailure(args.file);
        if (args.json) {
            std::vector<WriteSummary> all;
            for (const Board& b : boards) {
                WriteSummary s;
                s.file = args.file;
                s.port = b.Port();
                s.outcome = WriteOutcome::Of(WriteResult::FileRefused, message);
                s.exitStatus = kExitUsage;
                s.board = BoardState::Untouched;
                all.push_back(s);
            }
            std::printf("%s\n", SummaryJsonArray(all).c_str());
        } else if (read.outcome == ReadOutcome::CannotOpen) {
            std::fprintf(stderr, "h8sxwriter: %s: %s\n", args.file.c_str(), message.c_str());
        } else {
            std::printf("%s\n", message.c_str());
            if (IsTerminal(2)) std::fputs("\a", stderr);
        }
        return kExitUsage;
    }

    // The production database and a value for every board, before any board
    // is touched: the gang reserves them all in one go, gives each child its
    // own and records each board as it ends.
    ProductionWrite production;
    std::vector<std::string> ports;
    for (const Board& b : boards) ports.push_back(b.Port());
    if (!StartProduction(args, image, ports, &production)) return kExitUsage;
    for (size_t i = 0; i < production.patches.size(); ++i) {
        boards[i].patchOption = SerialPatchOption(production.patches[i]);
        boards[i].serial = production.patches[i].text;
    }

    // One child per board, each with its deadline.
    StopSignals stop;
    const auto start = SteadyClock::now();
    const double limit = GangDeadlineSeconds(image.ImageLength, plans, !args.verify.empty());
    const auto limitDuration = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(limit));
    for (Board& b : boards) {
        b.started = SteadyClock::now();
        b.deadline = b.started + limitDuration;
        std::string why;
        std::vector<std::string> extra;
        if (!b.patchOption.empty()) extra.push_back(b.patchOption);
        const LinkChoice link = b.link;
        b.launched =
            b.child->Start([&](int channel) { return ChildArguments(args.words, link, channel, extra); }, &why);
        if (!b.launched) {
            b.reaped = true;
            b.end.status = 127;
            b.buffered[2] = "cannot start a writer: " + why + "\n";
        }
    }

    const bool live = !args.json && IsTerminal(1);
    LiveDisplay display(boards);
    if (live) display.Draw(true);
    int firstSignal = 0;
    SteadyClock::time_point stopPassedOn;
    for (;;) {
        const auto now = SteadyClock::now();
        if (const int sig = TakeStopSignal()) {
            if (!firstSignal) {
                // Passed on once; a second signal kills what still runs.
                firstSignal = sig;
                stopPassedOn = now;
                for (Board& b : boards)
                    if (!b.reaped) b.child->PassSignal(sig);
            } else {
                for (Board& b : boards) Kill(b, "killed at a second " + StopSignalName(sig));
            }
        }
        for (Board& b : boards) {
            if (now >= b.deadline)
                Kill(b, "no end within " + std::to_string(static_cast<long>(limit)) + " s, killed");
            else if (firstSignal && now - stopPassedOn >= kStopGrace)
                Kill(b, "not stopped " + std::to_string(kStopGrace.count()) + " s after " +
                            StopSignalName(firstSignal) + ", killed");
        }

        // The children that have closed every pipe are ending: reap them. A
        // killed one is reaped once it is gone, or given up on when it
        // cannot be (stuck in the kernel).
        bool running = false;
        for (Board& b : boards) {
            if (!b.reaped && b.killed) {
                if (b.child->TryReap(&b.end) || now - b.killedAt >= kStopGrace) b.reaped = true;
            } else if (!b.reaped && !b.child->PipesOpen()) {
                Drain(b);
                b.end = b.child->Reap();
                b.reaped = true;
            }
            if (b.reaped && !b.ended) {
                if (b.killed)
                    ConcludeTimedOut(b, args.file);
                else
                    Conclude(b, args.file);
                RecordAttempt(production, static_cast<size_t>(&b - boards.data()), b.summary, b.converter);
                if (!args.json && !live) {
                    std::printf("%s: %s\n", b.name.c_str(), EndText(b.summary).c_str());
                    std::fflush(stdout);
                }
            }
            running = running || !b.ended;
        }
        if (live) display.Draw(!running);
        if (!running) break;

        std::vector<ChildProcess*> children;
        for (Board& b : boards)
            if (!b.reaped) children.push_back(b.child.get());
        // Until output, the redraw's tick, or a signal (see above).
        ChildProcess::WaitForOutput(children, kRedraw);
        for (Board& b : boards)
            if (!b.reaped) Drain(b);
    }
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();

    // The report.
    std::vector<WriteSummary> all;
    size_t done = 0;
    for (const Board& b : boards) {
        all.push_back(b.summary);
        if (b.summary.outcome.Done()) ++done;
    }
    if (args.json) {
        std::printf("%s\n", SummaryJsonArray(all).c_str());
    } else {
        if (live) {
            std::printf("\n");
            PrintTable(boards);
        }
        std::printf("gang: %zu of %zu boards done, %s%s\n", done, boards.size(), Seconds(elapsed).c_str(),
                    firstSignal ? ", interrupted" : "");
    }
    std::fflush(stdout);
    if (firstSignal) return ExitStatusOfSignal(firstSignal);
    return done == boards.size() ? kExitOk : kExitFailure;
}
