// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's vocabulary: every command and every option, each
// declared once in one table.
//
// Contract
// - kCliCommands lists the commands in the order the program's --help names
//   them, each with its help and the function that runs it; kCliOptions
//   lists the options in the order every --help shows them.
// - An option entry holds its names, whether and how it takes a value, which
//   commands accept it (CommandBit(CliCommand::None) stands for the program
//   without a command, kWindowScope for the window's own arguments), how its
//   value is stored into CliArgs, whether a gang write passes it on to every
//   board's child, and its help lines. The parser (cli/CliArgs.cpp), the
//   help texts (cli/Cli.cpp), the gang child's command line
//   (cli/GangWrite.cpp), the window's arguments (app/main.cpp) and the
//   documentation tests all read this table; no other place declares an
//   option (the rules that join several options stay in the parser).
// - An option's Apply returns false for a value it refuses; the parser then
//   reports the sink's error, or else "bad value for NAME: 'VALUE'" followed
//   by badValueHint.
// - Help lines: `label` (by default the names and the value's name) in a
//   column of 17 (23 in the window's usage), the text behind it; a label too
//   long for the column stands on a line of its own. Lines of the text after
//   the first are indented to the text's column.
#pragma once

#include "cli/CliArgs.h"
#include "session/LinkChoice.h"

#include <cstddef>
#include <cstdint>
#include <string>

using CommandSet = uint32_t;
constexpr CommandSet CommandBit(CliCommand c) { return 1u << static_cast<unsigned>(c); }
// The window's own arguments: the program started without a command.
constexpr CommandSet kWindowScope = 1u << 31;

struct CliCommandEntry {
    CliCommand command;
    const char* name;                 // as typed
    const char* synopsis;             // in the program's list of commands, e.g. "sim --pty LINK"
    const char* summary;              // its one line there
    const char* usage;                // after "Usage: h8sxwriter "
    const char* intro;                // the command's --help before its options
    const char* outro;                // after its options
    const char* exitStatus;           // the help's last words, on its exit statuses; nullptr: the common ones
    int (*run)(const CliArgs& args);  // the exit status (cli/Commands.h)
};

enum class OptionValue {
    None,      // a flag: "--name" only
    Required,  // "--name VALUE" or "--name=VALUE", not empty
    Inline,    // "--name" or "--name=VALUE": a value only after '='
};

// Where a help line appears.
enum class HelpPlace {
    Options,  // among the command's options
    Link,     // in the block on the link options that the commands share
    Window,   // in the window's usage message
};

struct OptionHelp {
    CommandSet commands = 0;
    HelpPlace place = HelpPlace::Options;
    const char* label = nullptr;  // nullptr: the names and the value's name
    const char* text = nullptr;   // lines separated by '\n', without the last one's
};

// Where an option's value goes: the parsed arguments, or the link options'
// reader. An Apply that refuses for a reason other than a bad value says so
// in `error`.
struct OptionSink {
    CliArgs& args;
    LinkOptionReader& link;
    std::string error;
};

struct CliOption {
    const char* name;       // "--verbose"
    const char* shortName;  // "-v", or nullptr
    OptionValue value;
    const char* valueName;  // "FILE", "read|sum" (help only)
    CommandSet commands;
    bool passedToGangChild;  // a gang write gives it to every board's child unchanged
    bool once;               // a second one is refused ("NAME given twice")
    // Stores the option (value: nullptr when none was given); false when the
    // value is refused.
    bool (*apply)(OptionSink& sink, const std::string* value);
    const char* badValueHint;  // after "bad value for NAME: 'VALUE'"
    OptionHelp help[3];
};

extern const CliCommandEntry kCliCommands[];
extern const size_t kCliCommandCount;
extern const CliOption kCliOptions[];
extern const size_t kCliOptionCount;

// The entry of a command, nullptr for None.
const CliCommandEntry* FindCommandEntry(CliCommand command);
// The option named `name` (long or short, without "=value"), nullptr if none.
const CliOption* FindOption(const std::string& name);
inline bool Accepts(const CliOption& o, CommandSet scope) { return (o.commands & scope) != 0; }

// The help line(s) of `option` at `place` for `scope`, "" when it has none.
std::string OptionHelpText(const CliOption& option, CommandSet scope, HelpPlace place);
// Every help line at `place` for `scope`, in the table's order.
std::string OptionsHelp(CommandSet scope, HelpPlace place);
