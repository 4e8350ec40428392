// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CliOptions.h"

#include "cli/Commands.h"
#include "production/UtcTime.h"
#include "session/WiringOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// One bit per command; an option's scope and a help entry's commands are unions of these bits,
// tested with & in OptionHelpText. kNone stands for the program with no command word: ParseCliArgs
// reads the options with this scope when no command is named, TakesNextWord uses it for the words
// before the command, and the program's help prints the entries marked with it.
constexpr CommandSet kNone = CommandBit(CliCommand::None);
constexpr CommandSet kWrite = CommandBit(CliCommand::Write);
constexpr CommandSet kErase = CommandBit(CliCommand::Erase);
constexpr CommandSet kMonitor = CommandBit(CliCommand::Monitor);
constexpr CommandSet kReset = CommandBit(CliCommand::Reset);
constexpr CommandSet kList = CommandBit(CliCommand::List);
constexpr CommandSet kRates = CommandBit(CliCommand::Rates);
constexpr CommandSet kSim = CommandBit(CliCommand::Sim);
constexpr CommandSet kLog = CommandBit(CliCommand::Log);
constexpr CommandSet kSeries = CommandBit(CliCommand::Series);
// The commands that drive the restart lines.
constexpr CommandSet kRestarting = kWrite | kErase | kMonitor | kReset;
// Where --port and --sim choose the board: the program (for the window) and
// every command that talks to one.
constexpr CommandSet kLinked = kNone | kWrite | kErase | kMonitor | kReset | kList;
// Covers None and every command of the enum, so --help is accepted whatever the command. It leaves
// out kWindowScope, so the window does not take --help as one of its options.
constexpr CommandSet kEveryCommand = kLinked | kRates | kSim | kLog | kSeries;

// --- Values -----------------------------------------------------------------

bool ParseSeconds(const std::string& text, double* out) {
    // An empty text is refused first: strtod on "" converts nothing and leaves `end` at the
    // terminator, so the checks below would pass it as 0.
    if (text.empty()) return false;
    // strtod sets errno only on a range error and never clears it, so it is reset here; an
    // overflowing "1e999" then fails through ERANGE.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // `end` must reach the terminator, so "2s" is refused. isfinite refuses "inf" and "nan". A
    // negative value is refused because CliArgs::seconds uses a value below 0 to mean "until
    // quit".
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0) return false;
    *out = v;
    return true;
}

// A bit rate in bit/s: digits only, at most 10,000,000.
bool ParseRate(const std::string& text, uint32_t* out) {
    // Digits only, so there is no sign, space or prefix. At most 8 digits keeps strtoul far from
    // overflow and its end unchecked. "115200" passes. "0" fails the zero test below, and
    // "10000001" fails the cap.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v == 0 || v > 10000000ul) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A flash address: decimal, or hex after 0x.
bool ParseAddress(const std::string& text, uint32_t* out) {
    // A sign is refused up front because strtoull takes '-' and negates the result modulo 2^64, so
    // "-1" would otherwise become a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v =
        std::strtoull(text.c_str(), &end, text.size() > 1 && (text[1] == 'x' || text[1] == 'X') ? 16 : 10);
    // The end must be the terminator, and the value must fit in 32 bits: "0xFFFFFFFF" passes,
    // "0x100000000" is refused, and anything past 2^64 fails through ERANGE.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A clock in MHz with at most two decimals, in units of 0.01 MHz.
bool ParseClock(const std::string& text, uint16_t* out) {
    // Digits and dots only, so signs, exponents and spaces never reach strtod.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    const size_t dot = text.find('.');
    // Allows at most one dot and at most two digits after it: "12.5" passes, while "12.505" and
    // "1.2.3" are refused.
    if (dot != std::string::npos && (text.find('.', dot + 1) != std::string::npos || text.size() - dot - 1 > 2))
        return false;
    // A leading dot (".5") is refused, but a trailing one is not: "12." reads as 12. Nine
    // characters is the length limit.
    if (dot == 0 || text.size() > 9) return false;
    const double v = std::strtod(text.c_str(), nullptr);
    // Rounding to the nearest hundredth absorbs the binary error of the double: "12.5" gives 1250,
    // and "655.35" gives 65535, the largest that fits the uint16_t. "655.36" gives 65536 and "0"
    // or "0.00" give 0; both are refused.
    const long units = std::lround(v * 100);
    if (units <= 0 || units > 65535) return false;
    *out = static_cast<uint16_t>(units);
    return true;
}

// --- How each option is stored ------------------------------------------------

bool SetFormat(OptionSink& s, const std::string* v) { return ParseImageFormat(*v, &s.args.format); }
// The address is stored whatever --format says; ParseCliArgs refuses --address without --format
// bin after every option has been read.
bool SetAddress(OptionSink& s, const std::string* v) { return ParseAddress(*v, &s.args.address); }
// --verify takes its value only after '=' (Inline), so `v` is null when it stands alone, and that
// means "read". A bad value is stored too, but the false result makes ReadOptions report "bad
// value for --verify: 'x' (read or sum)".
bool SetVerify(OptionSink& s, const std::string* v) {
    s.args.verify = v ? *v : "read";
    return s.args.verify == "read" || s.args.verify == "sum";
}
// The flag setters return the assigned true, so a flag never fails. ReadOptions has already
// refused a flag written with '=' as an unknown option.
bool SetVerbose(OptionSink& s, const std::string*) { return s.args.verbose = true; }
bool SetQuiet(OptionSink& s, const std::string*) { return s.args.quiet = true; }
// rateGiven is set even when the value is bad. "fastest" sets only rateFastest, and `rate` keeps
// 0.
bool SetRate(OptionSink& s, const std::string* v) {
    s.args.rateGiven = true;
    if (*v == "fastest") return s.args.rateFastest = true;
    return ParseRate(*v, &s.args.rate);
}
// On a bad value ParseClock writes nothing, so clockUnits keeps its default of 1250 (12.50 MHz)
// while the refusal is reported.
bool SetClock(OptionSink& s, const std::string* v) {
    s.args.clockGiven = true;
    return ParseClock(*v, &s.args.clockUnits);
}
bool SetSkipBlank(OptionSink& s, const std::string*) { return s.args.skipBlank = true; }
bool SetJson(OptionSink& s, const std::string*) { return s.args.json = true; }
bool SetAll(OptionSink& s, const std::string*) { return s.args.all = true; }
bool SetReset(OptionSink& s, const std::string*) { return s.args.reset = true; }
bool SetSeconds(OptionSink& s, const std::string* v) { return ParseSeconds(*v, &s.args.seconds); }
// Exact, case-sensitive match against the three names: "crlf" sends "\r\n", and "CR" is refused.
bool SetEol(OptionSink& s, const std::string* v) {
    for (auto [name, enter] : {std::pair<const char*, const char*>{"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}})
        if (*v == name) {
            s.args.enter = enter;
            return true;
        }
    return false;
}
// An empty LINK never gets here: ReadOptions refuses a required option with an empty value before
// calling its setter. The same holds for every other required option.
bool SetPty(OptionSink& s, const std::string* v) {
    s.args.ptyLink = *v;
    return true;
}
// The link reader's own message goes into s.error. ReadOptions clears that field before each
// setter and prefers it over the generic "bad value" text.
bool SetPort(OptionSink& s, const std::string* v) {
    if (s.link.TakePort(*v)) return true;
    s.error = s.link.Error();
    return false;
}
// --sim is Inline, so on its own it passes an empty option string to TakeSim.
bool SetSim(OptionSink& s, const std::string* v) {
    if (s.link.TakeSim(v ? *v : std::string())) return true;
    s.error = s.link.Error();
    return false;
}
// Parsed into a local first, so a refused value leaves args.lines as it was. ParseLineWiring's
// message gets the option's name in front.
bool SetLines(OptionSink& s, const std::string* v) {
    LineWiring wiring;
    if (!ParseLineWiring(*v, &wiring, &s.error)) {
        s.error = "bad value for --lines: " + s.error;
        return false;
    }
    s.args.lines = wiring;
    return true;
}
// ParseResetMs gives no message, so a refusal uses the generic text with this option's hint "
// (milliseconds, 0 to 10000)".
bool SetResetMs(OptionSink& s, const std::string* v) {
    uint32_t ms = 0;
    if (!ParseResetMs(*v, &ms)) return false;
    s.args.resetMs = ms;
    return true;
}
bool SetMonitorAfter(OptionSink& s, const std::string*) { return s.args.monitorAfter = true; }
bool SetHelp(OptionSink& s, const std::string*) { return s.args.help = true; }
bool SetVersion(OptionSink& s, const std::string*) { return s.args.version = true; }
// ParseSeconds is reused as a number reader: the value must be finite, not negative, whole ("3.5"
// fails the int comparison), and at most 1 << 20 = 1048576. "3" gives descriptor 3.
bool SetProgressFd(OptionSink& s, const std::string* v) {
    double fd = -1;
    const bool ok = ParseSeconds(*v, &fd) && fd == static_cast<int>(fd) && fd <= 1 << 20;
    s.args.progressFd = static_cast<int>(fd);
    return ok;
}

// A whole number from `min` up to 2^62.
bool ParseWhole(const std::string& text, int64_t min, int64_t* out) {
    // Digits only and at most 19 of them, so the value stays below 10^19 and strtoull cannot
    // overflow an unsigned long long.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    // The cap is 2^62 = 4611686018427387904, so the cast to int64_t stays positive. `min` is 0 for
    // --start and 1 for --step, so "--step 0" is refused.
    if (v > (1ull << 62) || static_cast<int64_t>(v) < min) return false;
    *out = static_cast<int64_t>(v);
    return true;
}

// serialGiven is set even when the value is bad. ParseSerialPlace leaves its own message in
// s.error.
bool SetSerial(OptionSink& s, const std::string* v) {
    s.args.serialGiven = true;
    return ParseSerialPlace(*v, &s.args.serialPlace, &s.error);
}
// The file is only named here. ParseCliArgs refuses --serial-list without --serial once every
// option has been read.
bool SetSerialList(OptionSink& s, const std::string* v) {
    s.args.serialList = *v;
    return true;
}
bool SetSeries(OptionSink& s, const std::string* v) {
    s.args.series = *v;
    return true;
}
// dbGiven records the option apart from its text; the text is never empty, because a required
// option's empty value is refused before this.
bool SetDb(OptionSink& s, const std::string* v) {
    s.args.dbGiven = true;
    s.args.db = *v;
    return true;
}
bool SetStation(OptionSink& s, const std::string* v) {
    s.args.station = *v;
    return true;
}
// ADDR:HEX:TEXT, as a gang write gives it to a board's child.
bool SetSerialPatch(OptionSink& s, const std::string* v) {
    s.args.patchGiven = true;
    const size_t a = v->find(':'), b = a == std::string::npos ? a : v->find(':', a + 1);
    if (b == std::string::npos) return false;
    SerialPatch& p = s.args.patch;
    const std::string hex = v->substr(a + 1, b - a - 1);
    // The address part goes through ParseAddress, so it is decimal or 0x hex. The hex part must be
    // a non-empty, even number of hex digits of either case.
    if (!ParseAddress(v->substr(0, a), &p.address) || hex.empty() || hex.size() % 2 != 0 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // Cleared before the bytes are added, so a later --serial-patch replaces the bytes of an
    // earlier one instead of adding to them.
    p.bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
        p.bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    p.text = v->substr(b + 1);
    // The last check takes the address and the byte count together, with its message in s.error.
    // patchGiven and the parsed fields are already set, even when it refuses.
    return CheckPatchPlace(p.address, p.bytes.size(), &s.error);
}
// The DATE forms accepted are the ones named in the option's hint; the stored text is what
// ParseSinceDate gives.
bool SetSince(OptionSink& s, const std::string* v) { return ParseSinceDate(*v, &s.args.since); }
bool SetCsv(OptionSink& s, const std::string*) { return s.args.csv = true; }
// startGiven is set before the parse, as for --step below, so a refused value still counts as
// given.
bool SetStart(OptionSink& s, const std::string* v) {
    s.args.startGiven = true;
    return ParseWhole(*v, 0, &s.args.start);
}
bool SetStep(OptionSink& s, const std::string* v) {
    s.args.stepGiven = true;
    return ParseWhole(*v, 1, &s.args.step);
}

}  // namespace

// --- The commands -------------------------------------------------------------

const CliCommandEntry kCliCommands[] = {
    {CliCommand::Write, "write", "write FILE", "program an S-record, Intel HEX, ELF or binary file into the flash",
     "write FILE [--format F [--address A]] [--rate BPS | --rate fastest] [--clock MHZ]\n"
     "                   [--skip-blank] [--verify[=read|sum]] [--lines WIRING] [--reset-ms N]\n"
     "                   [--port PATH | --sim[=OPTS]] [--verbose | --quiet | --json | --monitor]\n"
     "                   [--serial ADDR[:FORMAT] [--serial-list FILE] [--series NAME]]\n"
     "                   [--db PATH|URI] [--station NAME]\n"
     "       h8sxwriter write FILE [OPTIONS] (--port PATH... | --sim[=OPTS]... | --all)",
     "Programs FILE into the target's flash: Motorola S-records, Intel HEX or an ELF\n"
     "executable, told apart by the file's content (first bytes 0x7F 'ELF', first\n"
     "character 'S' or ':'), or raw binary.\n"
     "FILE is read and checked completely first; a refused or unreadable file ends\n"
     "the command (exit 2) before the converter or the target is touched. Then the\n"
     "converter is opened, the target is put into boot mode, its flash is erased and\n"
     "programmed, and the target is restarted into the new program.\n"
     "The status messages go to standard output: on a terminal on one line, each\n"
     "replacing the one before (the last one stays), in a pipe or a file (and with\n"
     "--verbose) each on a line of its own. While standard error is a terminal a\n"
     "progress bar there follows the programming.\n"
     "A summary line ends the output: bytes, blocks sent, time, rate, the verify's\n"
     "result, and the board's state when the write did not end with its new\n"
     "program running.\n"
     "\n"
     "A file whose records hold no data byte is refused (exit 2): writing it would\n"
     "only erase the flash, which 'h8sxwriter erase' does on purpose.\n"
     "\n",
     "SIGINT, SIGTERM and SIGHUP stop the write at its next safe point, leave the\n"
     "board in boot mode and say what it holds (exit 128 + the signal).\n"
     "\n"
     "A gang write (--port or --sim given more than once, or --all) writes every\n"
     "board at once, each by a child process of its own with the other options:\n"
     "a line per board, then a table (with --json an array of the summaries). It\n"
     "exits with 0 only when every board is done.\n"
     "With --serial, --serial-list, --db or --station every attempt goes on record\n"
     "in the production database (docs/production.md); one that cannot be opened,\n"
     "or a bad value, list or series, ends the command (exit 2) before any board is\n"
     "touched.\n",
     "Exit status: 0 when the write ended with \"FLASH ROM write correct done!\"\n"
     "(and, with --verify, the verify passed), 1 for a failure of the target or the\n"
     "link or a failed verify, 2 for usage and file errors, 128 + the signal after\n"
     "a stop.\n",
     RunWrite},
    {CliCommand::Erase, "erase", "erase", "erase the target's flash and check that it is blank",
     "erase [--lines WIRING] [--reset-ms N] [--port PATH | --sim[=OPTS]] [--quiet | --json]",
     "Erases the target's flash: restarts it into boot mode, runs the boot-mode\n"
     "sequence up to the erase and the user-area selection, confirms with the\n"
     "chip's blank check and restarts the target. A summary line ends the output.\n"
     "\n",
     "SIGINT, SIGTERM and SIGHUP stop the erase at its next safe point, leave the\n"
     "board in boot mode and say what it holds (exit 128 + the signal).\n",
     "Exit status: 0 when the blank check passed, 1 otherwise, 2 for usage errors,\n"
     "128 + the signal after a stop.\n",
     RunErase},
    {CliCommand::Monitor, "monitor", "monitor", "terminal serial monitor at 38400 bit/s",
     "monitor [--reset] [--seconds N] [--eol cr|lf|crlf] [--port PATH | --sim[=OPTS]]",
     "A terminal serial monitor at 38400 bit/s: bytes from the target go to standard\n"
     "output unchanged, bytes from standard input go to the target. While standard\n"
     "input is a terminal it is in raw mode and Ctrl-] quits. Otherwise what it gives\n"
     "is sent and the monitor ends one second after its end, once the target has\n"
     "fallen quiet. Messages of the connection go to standard error.\n"
     "\n",
     "", nullptr, RunMonitor},
    {CliCommand::Reset, "reset", "reset", "restart the target into its program", "reset [--port PATH | --sim[=OPTS]]",
     "Restarts the target into its program.\n", "", nullptr, RunReset},
    {CliCommand::List, "list", "list", "list the converters found", "list [--port PATH | --sim[=OPTS]]",
     "Lists the converters found, one a line: index, serial number, device path,\n"
     "separated by tabs.\n",
     "", "Exit status: 0 when a converter is listed, 1 when none is found, 2 for usage\nerrors.\n", RunList},
    {CliCommand::Rates, "rates", "rates", "list the bit rates usable for a write", "rates [--clock MHZ]",
     "Lists the bit rates that the chip and an FTDI converter can both use for\n"
     "'write --rate', the fastest first: the chip's clock select and divider (n/N),\n"
     "its rate and error, the converter's rate and error (both against the rate\n"
     "told), how far apart the two ends run, and the time a 128-byte block takes on\n"
     "the wire.\n"
     "\n",
     "", "Exit status: 0 when a rate is usable, 1 when none is, 2 for usage errors.\n", RunRates},
    {CliCommand::Sim, "sim", "sim --pty LINK", "serve the simulated board on a pseudo-terminal",
     "sim --pty LINK [--sim=OPTS]",
     "Serves the simulated board on a pseudo-terminal: LINK becomes a symbolic link\n"
     "to it, for 'h8sxwriter write FILE --port LINK' and the other commands. A pty\n"
     "carries no modem lines: the board starts in boot mode and runs its program\n"
     "once a write has ended. Runs until interrupted (SIGINT, SIGTERM, SIGHUP or\n"
     "SIGQUIT), and removes LINK then.\n"
     "\n",
     "",
     "Exit status: 0 when a signal ended it, 1 when the pty or LINK could not be\n"
     "made, 2 for usage errors.\n",
     RunSim},

    {CliCommand::Log, "log", "log", "print the production record: every write attempt",
     "log [--series NAME] [--since DATE] [--csv | --json] [--db PATH|URI]",
     "Prints the production record, one attempt a line, oldest first: time (UTC),\n"
     "station, board, series and value, outcome and failed stage, verify, blocks\n"
     "sent and skipped, bit rate, time taken, file and the image's SHA-256 (before\n"
     "the value was patched in), and the program's version.\n"
     "\n",
     "",
     "Exit status: 0 when the record was printed, 1 when it could not be read, 2 for\n"
     "usage errors and a database that cannot be opened.\n",
     RunLog},
    {CliCommand::Series, "series", "series NAME", "create a series of board values or show where it stands",
     "series NAME [--start N] [--step S] [--db PATH|URI]",
     "Creates the series NAME (values N, N+S, N+2S, ...) when there is none, and\n"
     "shows where it stands: the next new value, the values out for retry (their\n"
     "boards failed; they are handed out again first), the values reserved by\n"
     "writes under way, and the values done. A write with --serial creates a\n"
     "missing series with start 1 and step 1.\n"
     "\n",
     "",
     "Exit status: 0 when the series was shown (or created), 1 when the database\n"
     "failed, 2 for usage errors, a database that cannot be opened and a series\n"
     "that exists with another start or step.\n",
     RunSeries},
};
// The count comes from the array's own size, so an entry added to the table is counted without
// further change. kCliOptionCount below works the same way.
const size_t kCliCommandCount = sizeof kCliCommands / sizeof kCliCommands[0];

// --- The options, in the order the help texts show them -----------------------

const CliOption kCliOptions[] = {
    {"--format",
     nullptr,
     OptionValue::Required,
     "F",
     kWrite,
     true,
     false,
     SetFormat,
     " (srec, hex, elf or bin)",
     {{kWrite, HelpPlace::Options, nullptr,
       "read FILE as F whatever it holds: srec, hex, elf (also for\n"
       "another processor), or bin (raw bytes, never detected)"}}},
    {"--address",
     nullptr,
     OptionValue::Required,
     "A",
     kWrite,
     true,
     false,
     SetAddress,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "with bin: the flash address of the file's first byte\n"
       "(decimal or 0x hex; default 0)"}}},
    {"--verify",
     nullptr,
     OptionValue::Inline,
     "read|sum",
     kWrite,
     true,
     false,
     SetVerify,
     " (read or sum)",
     {{kWrite, HelpPlace::Options, nullptr,
       "after programming, before the restart, check the flash:\n"
       "read = read the image's range back and compare it byte\n"
       "for byte (--verify alone); sum = compare the chip's sum\n"
       "of its whole user area with the one expected"}}},
    // erase takes --verbose too (each message on a line of its own) without
    // naming it: it has no per-block texts.
    {"--verbose",
     "-v",
     OptionValue::None,
     nullptr,
     kWrite | kErase,
     false,
     false,
     SetVerbose,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "every message on a line of its own, also on a terminal, and\n"
       "the per-block texts (\"rssponse OK\" and a blank line)"}}},
    {"--quiet",
     "-q",
     OptionValue::None,
     nullptr,
     kWrite | kErase,
     false,
     false,
     SetQuiet,
     "",
     {{kWrite | kErase, HelpPlace::Options, nullptr, "only the last message, no summary"}}},
    {"--rate",
     nullptr,
     OptionValue::Required,
     "BPS",
     kWrite,
     true,
     true,
     SetRate,
     " (bit/s or 'fastest')",
     {{kWrite, HelpPlace::Options, nullptr,
       "program at BPS bit/s instead of 38400; a rate that the chip\n"
       "or the converter cannot hit closely enough is refused (exit 2)\n"
       "before the target is touched ('h8sxwriter rates' lists them)"},
      {kWrite, HelpPlace::Options, "--rate fastest",
       "the highest usable rate; when it fails on the wire, the write\n"
       "starts again at the next lower one, down to 38400"}}},
    {"--clock",
     nullptr,
     OptionValue::Required,
     "MHZ",
     kWrite | kRates,
     true,
     true,
     SetClock,
     " (MHz, up to two decimals, at most 655.35)",
     {{kWrite, HelpPlace::Options, nullptr, "the board's input clock told to the chip (default 12.50)"},
      {kRates, HelpPlace::Options, nullptr, "the board's input clock (default 12.50)"}}},
    {"--skip-blank",
     nullptr,
     OptionValue::None,
     nullptr,
     kWrite,
     true,
     false,
     SetSkipBlank,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "do not send blocks that hold only 0xFF (the chip has just\n"
       "erased them); the block with the trailer is always sent"}}},
    // A gang write gives every child --json of its own: its summary is what
    // the parent reads.
    {"--json",
     nullptr,
     OptionValue::None,
     nullptr,
     kWrite | kErase | kLog,
     false,
     false,
     SetJson,
     "",
     {{kWrite | kErase, HelpPlace::Options, nullptr, "only the summary, as one JSON object on standard output"},
      {kLog, HelpPlace::Options, nullptr, "the records as one JSON array, an object per attempt"}}},
    {"--all",
     nullptr,
     OptionValue::None,
     nullptr,
     kWrite,
     false,
     false,
     SetAll,
     "",
     {{kWrite, HelpPlace::Options, nullptr, "a gang write to every FTDI converter listed"}}},
    // Production: a value per board and the record. A gang write reserves
    // every board's value itself and gives each child its value
    // (--serial-patch), so none of these goes to the children.
    {"--serial",
     nullptr,
     OptionValue::Required,
     "ADDR[:FORMAT]",
     kWrite,
     false,
     true,
     SetSerial,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "give each board the next value of a series, written at\n"
       "flash address ADDR in FORMAT: be32 (default), le32, be16,\n"
       "le16, be64, le64, dec:N or hex:N (N ASCII digits); every\n"
       "attempt goes on record (h8sxwriter log)"}}},
    {"--serial-list",
     nullptr,
     OptionValue::Required,
     "FILE",
     kWrite,
     false,
     true,
     SetSerialList,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "with --serial: the values from FILE instead, one a line as\n"
       "hex bytes (00:1B:2C:3D:4E:5F or 001B2C3D4E5F), each used once"}}},
    {"--series",
     nullptr,
     OptionValue::Required,
     "NAME",
     kWrite | kLog,
     false,
     true,
     SetSeries,
     "",
     {{kWrite, HelpPlace::Options, nullptr, "the series the values come from (default: FILE's base name)"},
      {kLog, HelpPlace::Options, nullptr, "only the attempts of the series NAME"}}},
    {"--db",
     nullptr,
     OptionValue::Required,
     "PATH|URI",
     kWrite | kLog | kSeries,
     false,
     true,
     SetDb,
     "",
     {{kWrite | kLog | kSeries, HelpPlace::Options, nullptr,
       "the production database: an SQLite file, or a PostgreSQL\n"
       "server as postgresql://USER@HOST/DB (default: H8SXWRITER_DB,\n"
       "else ~/.local/share/h8sxwriter/production.db)"}}},
    {"--station",
     nullptr,
     OptionValue::Required,
     "NAME",
     kWrite,
     false,
     true,
     SetStation,
     "",
     {{kWrite, HelpPlace::Options, nullptr, "the station's name on record (default: the host name)"}}},
    {"--since",
     nullptr,
     OptionValue::Required,
     "DATE",
     kLog,
     false,
     true,
     SetSince,
     " (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], UTC)",
     {{kLog, HelpPlace::Options, nullptr, "only the attempts from DATE on (YYYY-MM-DD[THH:MM[:SS]], UTC)"}}},
    {"--csv",
     nullptr,
     OptionValue::None,
     nullptr,
     kLog,
     false,
     false,
     SetCsv,
     "",
     {{kLog, HelpPlace::Options, nullptr, "the records as CSV, a header line and one row per attempt"}}},
    {"--start",
     nullptr,
     OptionValue::Required,
     "N",
     kSeries,
     false,
     true,
     SetStart,
     " (a whole number)",
     {{kSeries, HelpPlace::Options, nullptr, "a new series' first value (default 1)"}}},
    {"--step",
     nullptr,
     OptionValue::Required,
     "S",
     kSeries,
     false,
     true,
     SetStep,
     " (a whole number from 1)",
     {{kSeries, HelpPlace::Options, nullptr, "a new series' step from one value to the next (default 1)"}}},
    {"--monitor",
     nullptr,
     OptionValue::None,
     nullptr,
     kWrite,
     false,
     false,
     SetMonitorAfter,
     "",
     {{kWrite, HelpPlace::Options, nullptr,
       "after a successful write, the serial monitor as 'h8sxwriter\n"
       "monitor' (and its --seconds and --eol); receiving starts\n"
       "before the restart, so the program's first bytes are kept"}}},
    {"--reset",
     nullptr,
     OptionValue::None,
     nullptr,
     kMonitor,
     false,
     false,
     SetReset,
     "",
     {{kMonitor, HelpPlace::Options, nullptr, "restart the target into its program first"}}},
    {"--seconds",
     nullptr,
     OptionValue::Required,
     "N",
     kMonitor | kWrite,
     false,
     false,
     SetSeconds,
     "",
     {{kMonitor, HelpPlace::Options, nullptr,
       "end after N seconds (N may have a fraction), whatever\n"
       "standard input does"},
      {kWrite, HelpPlace::Options, nullptr, "with --monitor: the monitor ends after N seconds"}}},
    {"--eol",
     nullptr,
     OptionValue::Required,
     "cr|lf|crlf",
     kMonitor | kWrite,
     false,
     false,
     SetEol,
     " (cr, lf or crlf)",
     {{kMonitor, HelpPlace::Options, nullptr, "what Enter on a terminal sends (default: cr)"},
      {kWrite, HelpPlace::Options, nullptr, "with --monitor: what Enter on a terminal sends"}}},
    {"--lines",
     nullptr,
     OptionValue::Required,
     "WIRING",
     kRestarting,
     true,
     true,
     SetLines,
     "",
     {{kRestarting, HelpPlace::Options, nullptr,
       "how the board's restart and mode inputs hang on the lines:\n"
       "reset=dtr,mode=rts (the usual), reset=rts,mode=dtr; a '!'\n"
       "marks an inverted line (reset=!dtr)"}}},
    {"--reset-ms",
     nullptr,
     OptionValue::Required,
     "N",
     kRestarting,
     true,
     true,
     SetResetMs,
     " (milliseconds, 0 to 10000)",
     {{kRestarting, HelpPlace::Options, nullptr,
       "hold the restart pulse, and the quiet time after a restart\n"
       "into boot mode, at least N ms (0: the usual 0.1 and 0.2 s)"}}},
    {"--pty",
     nullptr,
     OptionValue::Required,
     "LINK",
     kSim,
     false,
     false,
     SetPty,
     "",
     {{kSim, HelpPlace::Options, nullptr, "the path of the symbolic link to create"}}},
    // The link options. A gang write gives each child its one board instead.
    {"--port",
     nullptr,
     OptionValue::Required,
     "PATH",
     kLinked | kWindowScope,
     false,
     false,
     SetPort,
     "",
     {{kLinked, HelpPlace::Link, nullptr,
       "the serial device PATH: a ttyUSB, any other serial tty, or a\n"
       "pseudo-terminal (such as one made by 'h8sxwriter sim --pty');\n"
       "on Windows a COM port (COM3, \\\\.\\COM12); ftdi:SERIAL is the\n"
       "FTDI converter with that USB serial number wherever it is\n"
       "plugged in ('h8sxwriter list' shows them)"},
      {kWindowScope, HelpPlace::Window, nullptr,
       "use the serial port PATH (e.g. /dev/ttyUSB0, COM3) instead of\n"
       "the first FTDI converter found; ftdi:SERIAL names an FTDI\n"
       "converter by its USB serial number"}}},
    {"--sim",
     nullptr,
     OptionValue::Inline,
     "OPTS",
     kLinked | kSim | kWindowScope,
     false,
     false,
     SetSim,
     "",
     {{kLinked, HelpPlace::Link, nullptr,
       "the built-in simulated board; OPTS is KEY=VALUE,... (see the\n"
       "README), e.g. --sim=flash=/tmp/flash.bin"},
      {kSim, HelpPlace::Options, "--sim=OPTS", "the board's options, as for --sim"},
      {kWindowScope, HelpPlace::Window, "--sim[=KEY=VALUE,...]", "use the simulated board instead of a converter"}}},
    {"--help",
     "-h",
     OptionValue::None,
     nullptr,
     kEveryCommand,
     false,
     false,
     SetHelp,
     "",
     {{kNone, HelpPlace::Options, nullptr, "this help; 'h8sxwriter COMMAND --help' for a command"}}},
    {"--version",
     nullptr,
     OptionValue::None,
     nullptr,
     kNone,
     false,
     false,
     SetVersion,
     "",
     {{kNone, HelpPlace::Options, nullptr, "the program's version (and git revision)"}}},
    // Hidden: a gang write's child sends its events to descriptor N.
    {"--progress-fd", nullptr, OptionValue::Required, "N", kWrite, false, false, SetProgressFd, "", {}},
    // Hidden: a gang write's child gets its board's value, ready to patch in.
    {"--serial-patch", nullptr, OptionValue::Required, "ADDR:HEX:TEXT", kWrite, false, true, SetSerialPatch, "", {}},
};
const size_t kCliOptionCount = sizeof kCliOptions / sizeof kCliOptions[0];

// A linear search of the command table. CliCommand::None has no entry, so it gets nullptr; CliMain
// uses that to print the program's help instead of a command's.
const CliCommandEntry* FindCommandEntry(CliCommand command) {
    for (const CliCommandEntry& c : kCliCommands)
        if (c.command == command) return &c;
    return nullptr;
}

// Matches the exact long or short name. Callers split off any "=value" before the lookup. The
// first match in table order wins.
const CliOption* FindOption(const std::string& name) {
    for (const CliOption& o : kCliOptions)
        if (name == o.name || (o.shortName && name == o.shortName)) return &o;
    return nullptr;
}

// One option can carry several help entries, for different commands or places. Each entry whose
// commands meet `scope` and whose place matches prints one block: the label, padded to the column,
// then the text.
std::string OptionHelpText(const CliOption& option, CommandSet scope, HelpPlace place) {
    // The labels' column (after two spaces): the window's usage has a wider one.
    const size_t column = place == HelpPlace::Window ? 23 : 17;
    std::string out;
    for (const OptionHelp& h : option.help) {
        // The hidden options have empty help lists, so no help text shows them.
        if (!h.text || (h.commands & scope) == 0 || h.place != place) continue;
        std::string label;
        // An entry's own label wins. Otherwise one is built: "-v, --verbose", "--rate BPS", or
        // "--verify[=read|sum]" for a value that only '=' can give.
        if (h.label) {
            label = h.label;
        } else {
            if (option.shortName) label = std::string(option.shortName) + ", ";
            label += option.name;
            if (option.value == OptionValue::Required) label += std::string(" ") + option.valueName;
            if (option.value == OptionValue::Inline) label += std::string("[=") + option.valueName + "]";
        }
        // Continuation lines start at 2 + column: 19 spaces, or 25 for the window, under the first
        // line's text.
        const std::string indent(2 + column, ' ');
        out += "  " + label;
        // A label shorter than the column is padded to it: "--rate BPS" (10 characters) gets 7
        // spaces to reach 17. A longer one, such as "--serial ADDR[:FORMAT]" (22), puts the text
        // on the next line at the indent.
        if (label.size() < column)
            out += std::string(column - label.size(), ' ');
        else
            out += "\n" + indent;
        // Copies the text character by character, adding the indent after each newline, so a text
        // of several lines stays aligned. The final newline comes after the loop.
        for (const char* c = h.text; *c; ++c) {
            out += *c;
            if (*c == '\n') out += indent;
        }
        out += '\n';
    }
    return out;
}

// Options appear in kCliOptions order. The result is "" when none has an entry for this scope and
// place; Cli.cpp's LinkHelp relies on that to leave out the whole link block.
std::string OptionsHelp(CommandSet scope, HelpPlace place) {
    std::string out;
    for (const CliOption& o : kCliOptions) out += OptionHelpText(o, scope, place);
    return out;
}
