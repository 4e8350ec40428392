// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CliArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser on words as a shell would pass them (argv[0] added).
struct Argv {
    // Owns the words, program name first; ptrs points into these strings' buffers, so the words
    // must not change after the constructor has filled ptrs, or the pointers would dangle.
    std::vector<std::string> words;
    // Laid out as a shell's argv: one pointer per word, then a nullptr at index argc.
    std::vector<char*> ptrs;
    // The program name is inserted before any pointer is taken, because inserting at the front
    // shifts every string and can move the buffers the pointers would name.
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        words.insert(words.begin(), "h8sxwriter");
        // data() gives a writable char* on a non-const std::string, so no const_cast is needed
        // here.
        for (auto& s : words) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    // The count leaves out the trailing nullptr, as argc does: Argv({"write"}) gives argc 2.
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return ptrs.data(); }
};

// The Argv is local, so its strings live only for this call; the tests afterwards read only what
// the returned CliArgs holds.
CliArgs Parse(std::vector<std::string> words) {
    Argv a(std::move(words));
    return ParseCliArgs(a.argc(), a.argv());
}

// Unlike Argv, this array has no trailing nullptr and relies on the count alone; words is taken by
// value, so &w[0] points into this call's own copy.
bool ParseWindow(std::vector<std::string> words, LinkChoice* choice, std::string* error) {
    std::vector<char*> argv{const_cast<char*>("h8sxwriter")};
    for (std::string& w : words) argv.push_back(&w[0]);
    return ParseWindowOptions(static_cast<int>(argv.size()), argv.data(), choice, error);
}

}  // namespace

// Each block parses one command line and checks the fields it fills; rejections are covered
// separately in RefusesWhatDoesNotFit.
TEST(CliArgs, AcceptsEveryCommandWithItsOptions) {
    // Everything after the first '=' of --sim is kept as one option string, its own '=' and ','
    // included.
    CliArgs w = Parse({"write", "fw.mot", "--sim=flash=/tmp/f.bin,erase=0.1", "--verbose"});
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.command, CliCommand::Write);
    EXPECT_EQ(w.file, "fw.mot");
    EXPECT_EQ(w.link.kind, LinkChoice::Kind::Sim);
    EXPECT_EQ(w.link.simOptions, "flash=/tmp/f.bin,erase=0.1");
    EXPECT_TRUE(w.verbose);

    // Link options may come first, and --port takes its value either way.
    CliArgs p = Parse({"--port", "/dev/ttyUSB0", "write", "-q", "fw.mot"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.link.kind, LinkChoice::Kind::Port);
    EXPECT_EQ(p.link.port, "/dev/ttyUSB0");
    EXPECT_EQ(p.file, "fw.mot");
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(Parse({"write", "x.mot", "--port=/tmp/link"}).link.port, "/tmp/link");

    // A gang write: the link option repeated, each one board, in order.
    CliArgs g = Parse({"write", "fw.mot", "--port", "/dev/a", "--port=/dev/b", "--json"});
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_EQ(g.boards.size(), 2u);
    EXPECT_EQ(g.boards[0].port, "/dev/a");
    EXPECT_EQ(g.boards[1].port, "/dev/b");
    EXPECT_EQ(g.link.port, "/dev/a");
    // A --sim before the command and one after it count as two boards; the bare one has an empty
    // option string.
    CliArgs gs = Parse({"--sim=silent", "write", "fw.mot", "--sim"});
    ASSERT_TRUE(gs.ok) << gs.error;
    ASSERT_EQ(gs.boards.size(), 2u);
    EXPECT_EQ(gs.boards[0].simOptions, "silent");
    EXPECT_EQ(gs.boards[1].simOptions, "");
    EXPECT_TRUE(Parse({"write", "fw.mot", "--all"}).all);
    EXPECT_EQ(Parse({"write", "fw.mot", "--sim", "--progress-fd", "3"}).progressFd, 3);

    // A file name that looks like an option, after "--".
    CliArgs dash = Parse({"write", "--sim", "--", "-odd.mot"});
    ASSERT_TRUE(dash.ok) << dash.error;
    EXPECT_EQ(dash.file, "-odd.mot");

    // The file's format: by content unless named; a binary's address.
    EXPECT_EQ(w.format, ImageFormat::Detect);
    EXPECT_EQ(Parse({"write", "fw.mot", "--format", "hex"}).format, ImageFormat::IntelHex);
    EXPECT_EQ(Parse({"write", "fw.hex", "--format=srec"}).format, ImageFormat::SRecord);
    EXPECT_EQ(Parse({"write", "fw.abs", "--format", "elf"}).format, ImageFormat::Elf);
    // --address takes hexadecimal with 0x or 0X, or decimal, across the full 32-bit range from 0
    // to 0xFFFFFFFF.
    for (auto [text, address] :
         {std::pair<const char*, uint32_t>{"0x1000", 0x1000}, {"4096", 4096}, {"0XFFFFFFFF", 0xFFFFFFFF}, {"0", 0}}) {
        CliArgs b = Parse({"write", "fw.bin", "--format", "bin", "--address", text});
        ASSERT_TRUE(b.ok) << text << ": " << b.error;
        EXPECT_EQ(b.format, ImageFormat::Binary);
        EXPECT_EQ(b.address, address) << text;
    }
    // A binary with no --address gets address 0.
    EXPECT_EQ(Parse({"write", "fw.bin", "--format", "bin"}).address, 0u);

    CliArgs m = Parse({"monitor", "--reset", "--seconds", "2.5", "--sim"});
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.command, CliCommand::Monitor);
    EXPECT_TRUE(m.reset);
    EXPECT_DOUBLE_EQ(m.seconds, 2.5);
    EXPECT_EQ(m.link.kind, LinkChoice::Kind::Sim);
    EXPECT_EQ(m.link.simOptions, "");
    // Without --seconds the value is below zero; a negative value cannot come from the user, since
    // "--seconds -1" is refused.
    EXPECT_LT(Parse({"monitor"}).seconds, 0);
    // The default line ending sent on Enter is a lone carriage return; the loop below checks each
    // --eol name in both option forms.
    EXPECT_EQ(Parse({"monitor"}).enter, "\r");
    for (auto [value, enter] : {std::pair<const char*, const char*>{"cr", "\r"}, {"lf", "\n"}, {"crlf", "\r\n"}}) {
        EXPECT_EQ(Parse({"monitor", "--eol", value}).enter, enter) << value;
        EXPECT_EQ(Parse({"monitor", std::string("--eol=") + value}).enter, enter) << value;
    }

    // --verify alone means read-back; its value only after '='.
    EXPECT_EQ(Parse({"write", "fw.mot"}).verify, "");
    CliArgs v = Parse({"write", "--verify", "fw.mot"});
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.verify, "read");
    EXPECT_EQ(v.file, "fw.mot");
    EXPECT_EQ(Parse({"write", "fw.mot", "--verify=sum"}).verify, "sum");
    EXPECT_EQ(Parse({"write", "fw.mot", "--verify=read"}).verify, "read");

    // Options may follow the command word, and the link option may precede it.
    CliArgs e = Parse({"--sim", "erase", "-q"});
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.command, CliCommand::Erase);
    EXPECT_TRUE(e.quiet);

    // With neither --port nor --sim the link kind is Scan.
    EXPECT_EQ(Parse({"reset"}).link.kind, LinkChoice::Kind::Scan);
    EXPECT_EQ(Parse({"list", "--sim"}).command, CliCommand::List);

    // --serial "0x7F00:dec:8" splits at the first colon into address 0x7F00 and format "dec:8",
    // which SerialFormatName gives back unchanged.
    CliArgs serial =
        Parse({"write", "fw.mot", "--serial", "0x7F00:dec:8", "--series", "fw", "--db", "x.db", "--station", "st2"});
    ASSERT_TRUE(serial.ok) << serial.error;
    EXPECT_EQ(serial.serialPlace.address, 0x7F00u);
    EXPECT_EQ(SerialFormatName(serial.serialPlace.format), "dec:8");
    EXPECT_EQ(serial.series, "fw");
    EXPECT_EQ(serial.db, "x.db");
    EXPECT_EQ(serial.station, "st2");
    // "0x100:00AB:00:AB" gives address 0x100, bytes 0x00 0xAB from the hex digits "00AB", and the
    // text after the second colon, "00:AB", kept as given.
    CliArgs patch = Parse({"write", "fw.mot", "--sim", "--serial-patch=0x100:00AB:00:AB"});
    ASSERT_TRUE(patch.ok) << patch.error;
    EXPECT_EQ(patch.patch.address, 0x100u);
    EXPECT_EQ(patch.patch.bytes, (std::vector<uint8_t>{0x00, 0xAB}));
    EXPECT_EQ(patch.patch.text, "00:AB");
    // A date alone is widened to midnight UTC in ISO form.
    CliArgs log = Parse({"log", "--series", "fw", "--since", "2026-12-13", "--csv"});
    ASSERT_TRUE(log.ok) << log.error;
    EXPECT_EQ(log.since, "2026-12-13T00:00:00Z");
    CliArgs series = Parse({"series", "fw", "--start", "1000", "--step", "2"});
    ASSERT_TRUE(series.ok) << series.error;
    EXPECT_EQ(series.name, "fw");
    EXPECT_EQ(series.start, 1000);
    EXPECT_EQ(series.step, 2);

    // The sim command takes its link from --pty and its board options from --sim.
    CliArgs s = Parse({"sim", "--pty", "/tmp/link", "--sim=silent"});
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.command, CliCommand::Sim);
    EXPECT_EQ(s.ptyLink, "/tmp/link");
    EXPECT_EQ(s.link.simOptions, "silent");
}

// The wiring options of every command that drives the restart lines.
TEST(CliArgs, WiringOptions) {
    // Each command that drives the restart lines must accept both wiring options, --lines and
    // --reset-ms, in either form.
    for (const char* command : {"write", "erase", "monitor", "reset"}) {
        std::vector<std::string> words = {command, "--lines", "reset=rts,mode=!dtr", "--reset-ms=250"};
        // write needs its FILE, which goes right after the command word.
        if (words[0] == "write") words.insert(words.begin() + 1, "fw.elf");
        const CliArgs a = Parse(words);
        ASSERT_TRUE(a.ok) << command << ": " << a.error;
        // lines and resetMs are optional values, set only when their option is given.
        ASSERT_TRUE(a.lines && a.resetMs) << command;
        EXPECT_EQ(LineWiringText(*a.lines), "reset=rts,mode=!dtr") << command;
        EXPECT_EQ(*a.resetMs, 250u) << command;
    }
    const CliArgs plain = Parse({"write", "fw.mot"});
    // None of the three is set unless its option is given.
    EXPECT_FALSE(plain.lines || plain.resetMs || plain.monitorAfter);
    const CliArgs watch = Parse({"write", "fw.mot", "--monitor", "--seconds", "2.5", "--eol", "lf"});
    ASSERT_TRUE(watch.ok) << watch.error;
    EXPECT_TRUE(watch.monitorAfter);
    EXPECT_EQ(watch.seconds, 2.5);
    EXPECT_EQ(watch.enter, "\n");
}

// Each case passes if parsing fails and the error contains the given fragment; the rest of the
// message is not checked.
TEST(CliArgs, RefusesWhatDoesNotFit) {
    struct Case {
        std::vector<std::string> words;
        const char* why;  // a part of the message
    };
    const Case cases[] = {
        {{"flash"}, "unknown command 'flash'"},
        {{"write"}, "needs a FILE"},
        {{"write", "a.mot", "b.mot"}, "unexpected argument 'b.mot'"},
        {{"write", "a.mot", "--bogus"}, "unknown option '--bogus' for write"},
        {{"write", "a.mot", "--reset"}, "unknown option '--reset' for write"},
        {{"write", "a.mot", "--port"}, "--port needs an argument"},
        {{"write", "a.mot", "--port="}, "--port needs an argument"},
        {{"write", "a.mot", "--port", "x", "--sim"}, "exclude each other"},
        {{"monitor", "--sim", "--sim=silent"}, "--sim given twice"},
        {{"write", "a.mot", "--all", "--port", "x"}, "--all excludes --port and --sim"},
        {{"write", "a.mot", "--sim", "--sim", "--progress-fd=3"}, "--progress-fd takes one board"},
        {{"write", "a.mot", "-v", "-q"}, "exclude each other"},
        {{"write", "a.mot", "--verbose=yes"}, "unknown option"},
        {{"write", "a.mot", "--verify=all"}, "bad value for --verify: 'all'"},
        {{"erase", "--lines", "reset=dtr,mode=dtr"}, "bad value for --lines: reset and mode cannot share one line"},
        {{"reset", "--lines", "reset=cts"}, "bad value for --lines: 'cts' is not a line"},
        {{"write", "a.mot", "--lines=reset=rts", "--lines=reset=dtr"}, "--lines given twice"},
        {{"monitor", "--reset-ms", "10001"}, "bad value for --reset-ms: '10001' (milliseconds, 0 to 10000)"},
        {{"write", "a.mot", "--reset-ms", "0.5"}, "bad value for --reset-ms: '0.5'"},
        {{"list", "--lines", "reset=rts"}, "unknown option '--lines' for list"},
        {{"write", "a.mot", "--monitor", "--json"}, "--monitor excludes --json"},
        {{"write", "a.mot", "--monitor", "--sim", "--sim"}, "--monitor takes one board"},
        {{"monitor", "--monitor"}, "unknown option '--monitor' for monitor"},
        {{"write", "a.mot", "--seconds", "3"}, "--seconds needs --monitor"},
        {{"write", "a.mot", "--eol", "lf"}, "--eol needs --monitor"},
        {{"write", "a.mot", "--verify="}, "bad value for --verify: ''"},
        {{"erase", "a.mot"}, "unexpected argument 'a.mot' for erase"},
        {{"erase", "--verify"}, "unknown option '--verify' for erase"},
        {{"write", "a.mot", "--json", "-q"}, "--json excludes --verbose and --quiet"},
        {{"list", "--json"}, "unknown option '--json' for list"},
        {{"erase", "--verify"}, "unknown option '--verify' for erase"},
        {{"write", "a.mot", "--format", "coff"}, "bad value for --format: 'coff' (srec, hex, elf or bin)"},
        {{"write", "a.mot", "--format"}, "--format needs an argument"},
        {{"write", "a.bin", "--address", "0x100"}, "--address needs --format bin"},
        {{"write", "a.bin", "--format", "hex", "--address", "0"}, "--address needs --format bin"},
        {{"write", "a.bin", "--format", "bin", "--address", "0x1_0000"}, "bad value for --address"},
        {{"write", "a.bin", "--format", "bin", "--address", "0x100000000"}, "bad value for --address"},
        {{"write", "a.bin", "--format", "bin", "--address", "-1"}, "bad value for --address"},
        {{"monitor", "--format", "hex"}, "unknown option '--format' for monitor"},
        {{"monitor", "--seconds"}, "--seconds needs an argument"},
        {{"monitor", "--seconds", "soon"}, "bad value for --seconds"},
        {{"monitor", "--seconds", "-1"}, "bad value for --seconds"},
        {{"monitor", "extra"}, "unexpected argument 'extra' for monitor"},
        {{"monitor", "--eol", "nl"}, "bad value for --eol: 'nl'"},
        {{"monitor", "--eol"}, "--eol needs an argument"},
        {{"list", "--verbose"}, "unknown option '--verbose' for list"},
        {{"sim"}, "sim needs --pty LINK"},
        {{"sim", "--pty"}, "--pty needs an argument"},
        {{"sim", "--pty", "l", "--port", "/dev/ttyUSB0"}, "unknown option '--port' for sim"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"write", "a.mot", "--serial-list", "m.txt"}, "--serial-list needs --serial"},
        {{"write", "a.mot", "--series", "fw"}, "--series needs --serial"},
        {{"write", "a.mot", "--serial", "0x10", "--serial", "0x20"}, "--serial given twice"},
        {{"write", "a.mot", "--sim", "--sim", "--serial-patch=0x10:01:1"}, "--serial-patch takes one board"},
        {{"write", "a.mot", "--serial-patch=0x10:0:1"}, "bad value for --serial-patch"},
        {{"log", "--csv", "--json"}, "--csv and --json exclude each other"},
        {{"log", "--since", "yesterday"}, "bad value for --since: 'yesterday' (YYYY-MM-DD"},
        {{"log", "--serial", "0x10"}, "unknown option '--serial' for log"},
        {{"series"}, "series needs a NAME"},
        {{"series", "a", "b"}, "unexpected argument 'b'"},
        {{"series", "a", "--step", "0"}, "bad value for --step: '0' (a whole number from 1)"},
        {{"series", "a", "--start", "-1"}, "bad value for --start"},
    };
    // c.words[0] names the failing case, since the full list would be long.
    for (const Case& c : cases) {
        CliArgs a = Parse(c.words);
        EXPECT_FALSE(a.ok) << c.words[0];
        EXPECT_NE(a.error.find(c.why), std::string::npos) << "got: " << a.error;
    }
}

// Help is reported even when other options are wrong or missing, yet an unknown command word is
// still an error.
TEST(CliArgs, HelpWinsOverOtherErrorsButNotOverAnUnknownCommand) {
    // Without --help this would fail with "needs a FILE".
    CliArgs h = Parse({"write", "--help"});  // no FILE, still help
    EXPECT_TRUE(h.ok);
    EXPECT_TRUE(h.help);
    EXPECT_EQ(h.command, CliCommand::Write);
    // A top-level -h sets help with no command chosen.
    CliArgs top = Parse({"-h"});
    EXPECT_TRUE(top.ok && top.help);
    EXPECT_EQ(top.command, CliCommand::None);
    // An unknown option before --help does not stop help.
    EXPECT_TRUE(Parse({"sim", "--bogus", "--help"}).help);
    EXPECT_FALSE(Parse({"flash", "--help"}).ok);
    EXPECT_TRUE(Parse({"--version"}).version);
}

// LooksLikeCliCommand decides whether the arguments go to the command-line parser (true) or are
// left to the window (false).
TEST(CliArgs, LeavesOnlyTheWindowsOwnArgumentsToTheWindow) {
    struct Case {
        std::vector<std::string> words;
        bool cli;
    };
    // Only link options the window itself takes, or the toolkit's own options, keep the window;
    // anything else, including a link option with no value, goes to the command line so its error
    // can be reported.
    const Case cases[] = {
        {{}, false},
        {{"--sim"}, false},
        {{"--sim=flash=/tmp/x"}, false},
        {{"--port", "/dev/pts/3"}, false},
        {{"--port=/dev/pts/3"}, false},
        {{"-platform", "offscreen"}, false},  // the toolkit's
        {{"write", "x.mot"}, true},
        {{"--sim", "monitor"}, true},
        {{"--port", "/dev/x", "list"}, true},
        {{"bogus"}, true},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, true},
        {{"--bogus"}, true},
        {{"--port"}, true},  // missing value: a usage error, not a window
        {{"--port="}, true},
    };
    // An empty case still gives argc 1, with the program name alone.
    for (const Case& c : cases) {
        Argv a(c.words);
        EXPECT_EQ(LooksLikeCliCommand(a.argc(), a.argv()), c.cli) << (c.words.empty() ? "" : c.words[0]);
    }
}

// clockUnits counts hundredths of the --clock value: "12.00" gives 1200, "12.5" 1250, "655.35"
// 65535, and 1250 when --clock is absent.
TEST(CliArgs, RateClockAndSkipBlank) {
    CliArgs w = Parse({"write", "fw.mot", "--rate", "390600", "--clock=12.00", "--skip-blank", "--sim"});
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_TRUE(w.rateGiven);
    EXPECT_FALSE(w.rateFastest);
    EXPECT_EQ(w.rate, 390600u);
    EXPECT_TRUE(w.clockGiven);
    EXPECT_EQ(w.clockUnits, 1200);
    EXPECT_TRUE(w.skipBlank);
    EXPECT_EQ(w.file, "fw.mot");

    CliArgs f = Parse({"--rate=fastest", "write", "fw.mot"});
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_TRUE(f.rateFastest);
    CliArgs d = Parse({"write", "fw.mot"});
    EXPECT_FALSE(d.rateGiven || d.clockGiven || d.skipBlank);
    EXPECT_EQ(d.clockUnits, 1250);

    CliArgs r = Parse({"rates", "--clock", "12.5"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.command, CliCommand::Rates);
    EXPECT_EQ(r.clockUnits, 1250);
    EXPECT_EQ(Parse({"rates", "--clock", "8"}).clockUnits, 800);
    EXPECT_EQ(Parse({"rates", "--clock", "655.35"}).clockUnits, 65535);

    // Refused: rates that are not whole numbers from 1, clocks of 0, with three decimals, in
    // exponent form, or from 655.36 up, a value on --skip-blank, a repeated --rate, and options on
    // commands that do not take them.
    const std::vector<std::vector<std::string>> bad = {
        {"write", "f.mot", "--rate", "fast"},
        {"write", "f.mot", "--rate", "-5"},
        {"write", "f.mot", "--rate", "0"},
        {"write", "f.mot", "--rate", "38400.5"},
        {"write", "f.mot", "--rate"},
        {"write", "f.mot", "--rate", "1", "--rate", "2"},
        {"write", "f.mot", "--clock", "12.345"},
        {"write", "f.mot", "--clock", "0"},
        {"write", "f.mot", "--clock", "655.36"},
        {"write", "f.mot", "--clock", "1e3"},
        {"write", "f.mot", "--skip-blank=1"},
        {"rates", "--sim"},
        {"rates", "--rate", "38400"},
        {"monitor", "--rate", "38400"},
        {"monitor", "--skip-blank"},
        {"rates", "extra"},
    };
    for (const auto& words : bad) {
        CliArgs a = Parse(words);
        EXPECT_FALSE(a.ok) << testing::PrintToString(words);
    }
}

// ParseWindowOptions accepts only the link options; with none given it chooses Scan.
TEST(WindowOptions, AcceptedForms) {
    struct Case {
        std::vector<std::string> args;
        LinkChoice::Kind kind;
        std::string port;
    };
    const Case cases[] = {
        {{}, LinkChoice::Kind::Scan, ""},
        {{"--port", "/dev/ttyUSB3"}, LinkChoice::Kind::Port, "/dev/ttyUSB3"},
        {{"--port=/dev/pts/7"}, LinkChoice::Kind::Port, "/dev/pts/7"},
        {{"--port", "--odd-name"}, LinkChoice::Kind::Port, "--odd-name"},
        {{"--sim"}, LinkChoice::Kind::Sim, ""},
        {{"--sim="}, LinkChoice::Kind::Sim, ""},
    };
    for (const Case& c : cases) {
        LinkChoice choice;
        std::string error;
        ASSERT_TRUE(ParseWindow(c.args, &choice, &error)) << error;
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.port, c.port);
    }
}

// Each case is refused with a message, and the choice passed in must keep its old contents.
TEST(WindowOptions, RejectedForms) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port"},
        {"--port="},
        {"--port", "/dev/a", "--port", "/dev/b"},
        {"--sim", "--port", "/dev/a"},
        {"--sim=nonsense=1"},
        {"--verbose"},
        {"stray"},
    };
    for (const auto& args : cases) {
        LinkChoice choice;
        // Preset so that any write made by a failed parse would show up below.
        choice.port = "untouched";
        std::string error;
        EXPECT_FALSE(ParseWindow(args, &choice, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
        EXPECT_EQ(choice.port, "untouched") << "a failed parse leaves the choice alone";
    }
}

// TakeWindowOptions removes only the link options from the vector, in place; words it does not
// know, such as --yes, stay in their order and are not an error.
TEST(WindowOptions, TakeLeavesOtherArgumentsInOrder) {
    std::vector<std::string> args = {"write", "--port", "/dev/ttyUSB0", "image.mot", "--yes"};
    LinkChoice choice;
    std::string error;
    ASSERT_TRUE(TakeWindowOptions(args, &choice, &error)) << error;
    EXPECT_EQ(args, (std::vector<std::string>{"write", "image.mot", "--yes"}));
    EXPECT_EQ(choice.kind, LinkChoice::Kind::Port);
}
