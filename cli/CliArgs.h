// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's grammar: `h8sxwriter [LINK] COMMAND [ARGS] [OPTIONS]`,
// and the window's `h8sxwriter [LINK]`. Which options there are, what they
// take and which commands accept them is the table of cli/CliOptions.h.
//
// Contract
// - ParseCliArgs never prints and never exits; it returns what it found, with
//   `error` set (and `ok` false) for an unknown command, an unknown option, a
//   missing or surplus argument, or a bad value.
// - An option's value follows it as the next word or after '='; a flag with
//   '=' is an unknown option. After "--" every word is an argument.
// - The link options --port PATH and --sim[=OPTS] may stand before or after
//   the command (session/LinkChoice.h collects them). Without either, the
//   converters are found by the usual scan for FTDI devices. The board's
//   options are checked when the link is set up.
// - --help (or -h) anywhere asks for help: for the command when one is named,
//   otherwise for the program. It wins over every other error except an
//   unknown command.
// - `sim` takes --sim=OPTS for the board's options but no --port.
// - `write` takes --port or --sim more than once (not both kinds), or --all,
//   for a gang write of several boards; the hidden --progress-fd=N is for a
//   gang write's children and takes one board only.
// - `write` takes --format srec|hex|bin (default: by the file's content) and,
//   with bin only, --address A (decimal or 0x hex, below 2^32).
// - `write` takes the production options: --serial ADDR[:FORMAT] (checked
//   as it is read), --serial-list FILE (only with --serial), --series NAME,
//   --db PATH|URI and --station NAME; the hidden --serial-patch=ADDR:HEX:TEXT
//   gives a gang write's child its board's value. `log` takes --series,
//   --since DATE, --db and --csv or --json; `series NAME` takes --start N
//   and --step S (S at least 1) and --db.
// - `rates` takes --clock only, no link. --rate takes a number of bit/s or
//   "fastest"; --clock a frequency in MHz with at most two decimals, above 0
//   and up to 655.35 (what the boot-mode command carries).
#pragma once

#include "core/LineWiring.h"
#include "image/ImageReader.h"
#include "production/SerialFormat.h"
#include "production/SerialPatch.h"
#include "session/LinkChoice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CliCommand { None, Write, Monitor, Reset, List, Sim, Rates, Erase, Log, Series };

struct CliArgs {
    bool ok = true;
    std::string error;  // why parsing failed (for the short usage)

    std::vector<std::string> words;  // the arguments as given, without the program's name

    CliCommand command = CliCommand::None;
    bool help = false;
    bool version = false;

    LinkChoice link;  // the first (for most commands the only) link option
    // write: every board of a gang write, in the order given (--port or --sim
    // repeated); one entry for a single write with a link option.
    std::vector<LinkChoice> boards;
    bool all = false;                          // write: every FTDI converter listed
    int progressFd = -1;                       // write (hidden): where a gang child sends its events
    std::string file;                          // write: the image file
    ImageFormat format = ImageFormat::Detect;  // write: --format srec|hex|bin
    uint32_t address = 0;                      // write: --address A, where a binary goes (only with bin)
    bool verbose = false;                      // write: also the per-block texts
    bool quiet = false;                        // write: only the last message
    std::string verify;                        // write: "" no verify, "read" or "sum" (--verify alone: "read")
    bool json = false;                         // write: the summary as JSON instead of the messages
    bool skipBlank = false;                    // write: blocks of 0xFF only are not sent
    bool rateGiven = false;                    // write: --rate given
    bool rateFastest = false;                  //   --rate fastest
    uint32_t rate = 0;                         //   --rate BPS
    bool clockGiven = false;                   // write, rates: --clock given
    uint16_t clockUnits = 1250;                // --clock MHZ in units of 0.01 MHz
    bool reset = false;                        // monitor: restart the target first
    double seconds = -1;                       // monitor: run this long (< 0: until quit / EOF)
    std::string enter = "\r";                  // monitor: what Enter on a terminal sends (--eol cr|lf|crlf)
    std::string ptyLink;                       // sim: the symlink to create
    // write, erase, monitor, reset: the board's wiring, over the options
    // file's (session/WiringOptions.h); unset: as that file or the usual.
    std::optional<LineWiring> lines;  // --lines WIRING (the lines only)
    std::optional<uint32_t> resetMs;  // --reset-ms N
    bool monitorAfter = false;        // write --monitor: the serial monitor after a successful write

    // Production: a value per board, and the record of every attempt.
    bool serialGiven = false;  // write: --serial ADDR[:FORMAT]
    SerialPlace serialPlace;   //   where and how
    std::string serialList;    // write: --serial-list FILE
    std::string series;        // write, log: --series NAME
    bool dbGiven = false;      // write, log, series: --db given
    std::string db;            //   its value
    std::string station;       // write: --station NAME
    bool patchGiven = false;   // write (hidden): --serial-patch from a gang write
    SerialPatch patch;         //   the board's value, ready to apply
    std::string since;         // log: --since DATE, as a UTC time text
    bool csv = false;          // log: --csv
    std::string name;          // series: NAME
    bool startGiven = false, stepGiven = false;
    int64_t start = 1, step = 1;  // series: --start N, --step S
};

CliArgs ParseCliArgs(int argc, char** argv);

// True when the arguments are for the command line rather than the window:
// a command word, a request for help or the version, or something the window
// would not understand (an unknown "--" option, a link option without its
// value). Only the link options (and options of one dash, which belong to the
// toolkit) are left to the window.
bool LooksLikeCliCommand(int argc, char** argv);

// The window's arguments: TakeWindowOptions removes the window's options
// (the link options) from `args`, leaving every other word in its order;
// ParseWindowOptions accepts nothing else ("unknown argument: X"). Both check
// the choice and return false with a one-line message in *error.
bool TakeWindowOptions(std::vector<std::string>& args, LinkChoice* choice, std::string* error);
bool ParseWindowOptions(int argc, char** argv, LinkChoice* choice, std::string* error);
// The window's usage, for its refusal of an argument.
std::string WindowUsage();

// The command's name as typed ("write", ...), "" for None.
const char* CommandName(CliCommand command);
