// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CliArgs.h"

#include "cli/CliOptions.h"

#include <algorithm>

#include <vector>

namespace {

CliCommand FindCommand(const std::string& word) {
    for (size_t k = 0; k < kCliCommandCount; ++k)
        if (word == kCliCommands[k].name) return kCliCommands[k].command;
    return CliCommand::None;
}

// Splits "--name=value" into name and value; `hasValue` tells whether an '='
// was there.
void SplitOption(const std::string& arg, std::string* name, std::string* value, bool* hasValue) {
    size_t eq = arg.find('=');
    *hasValue = eq != std::string::npos;
    *name = *hasValue ? arg.substr(0, eq) : arg;
    *value = *hasValue ? arg.substr(eq + 1) : std::string();
}

// True for an option of `scope` whose value is the next word when no '='
// gives it (--port before the command).
bool TakesNextWord(const std::string& word, CommandSet scope) {
    const CliOption* o = FindOption(word);
    return o && o->value == OptionValue::Required && Accepts(*o, scope);
}

// How ReadOptions treats a word that is not one of its options.
enum class Others {
    Refused,  // an option refused as unknown; "--" ends the options
    Left,     // left in `rest` as it is (the window's toolkit options)
};

// Reads the options of `scope` in `args` (the word at `skip` excepted),
// storing them through `sink`; every other word goes to `rest`, in order.
// Returns the first refusal, "" when there is none; an unknown option's
// refusal ends with `where`. `seen` collects the options read.
std::string ReadOptions(const std::vector<std::string>& args, size_t skip, CommandSet scope, Others others,
                        const std::string& where, OptionSink& sink, std::vector<std::string>* rest,
                        std::vector<const CliOption*>* seen) {
    std::string firstError;
    auto fail = [&](const std::string& why) {
        if (firstError.empty()) firstError = why;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i == skip) continue;
        const std::string& s = args[i];
        if (optionsEnded || s.empty() || s[0] != '-' || s == "-") {
            rest->push_back(s);
            continue;
        }
        std::string name, value;
        bool hasValue = false;
        SplitOption(s, &name, &value, &hasValue);
        const CliOption* o = FindOption(name);
        const bool known = o && Accepts(*o, scope) && !(o->value == OptionValue::None && hasValue);
        if (!known && others == Others::Left) {
            rest->push_back(s);
            continue;
        }
        if (s == "--") {
            optionsEnded = true;
            continue;
        }
        if (!known) {
            fail("unknown option '" + s + "'" + where);
            continue;
        }
        if (o->value == OptionValue::Required && !hasValue) {
            if (i + 1 < args.size() && i + 1 != skip) {
                value = args[++i];
                hasValue = true;
            }
        }
        if (o->value == OptionValue::Required && value.empty()) {
            fail("option " + name + " needs an argument");
            continue;
        }
        const bool again = std::find(seen->begin(), seen->end(), o) != seen->end();
        seen->push_back(o);
        if (o->once && again) fail(std::string(o->name) + " given twice");
        sink.error.clear();
        if (!o->apply(sink, hasValue ? &value : nullptr))
            fail(!sink.error.empty() ? sink.error : "bad value for " + name + ": '" + value + "'" + o->badValueHint);
    }
    return firstError;
}

}  // namespace

const char* CommandName(CliCommand command) {
    const CliCommandEntry* e = FindCommandEntry(command);
    return e ? e->name : "";
}

CliArgs ParseCliArgs(int argc, char** argv) {
    CliArgs a;
    a.words.assign(argv + 1, argv + argc);
    const std::vector<std::string>& args = a.words;
    LinkOptionReader link;

    // The command is the first word that is neither an option nor the value
    // of an option given before it.
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (TakesNextWord(s, CommandBit(CliCommand::None))) {
            ++i;  // its value, read with the other options below
            continue;
        }
        if (!s.empty() && s[0] == '-') continue;
        a.command = FindCommand(s);
        if (a.command == CliCommand::None) {
            a.ok = false;
            a.error = "unknown command '" + s + "'";
            return a;
        }
        break;
    }
    if (a.command == CliCommand::Write) link.AllowMany();
    const std::string where = a.command == CliCommand::None ? "" : std::string(" for ") + CommandName(a.command);

    // Every other argument, in order.
    OptionSink sink{a, link, {}};
    std::vector<std::string> positional;
    std::vector<const CliOption*> seen;
    std::string firstError =
        ReadOptions(args, i, CommandBit(a.command), Others::Refused, where, sink, &positional, &seen);
    auto fail = [&](const std::string& why) {
        if (firstError.empty()) firstError = why;
    };
    const bool addressGiven = std::find(seen.begin(), seen.end(), FindOption("--address")) != seen.end();

    // Combinations and positional arguments.
    if (!link.Finish()) fail(link.Error());
    a.link = link.Choice();
    a.boards = link.Choices();
    if (a.verbose && a.quiet) fail("--verbose and --quiet exclude each other");
    if (a.json && (a.verbose || a.quiet)) fail("--json excludes --verbose and --quiet");
    if (a.all && !a.boards.empty()) fail("--all excludes --port and --sim");
    if (a.progressFd >= 0 && (a.all || a.boards.size() > 1)) fail("--progress-fd takes one board");
    if (addressGiven && a.format != ImageFormat::Binary) fail("--address needs --format bin");
    if (a.command == CliCommand::Write && !a.monitorAfter)
        for (const char* name : {"--seconds", "--eol"})
            if (std::find(seen.begin(), seen.end(), FindOption(name)) != seen.end())
                fail(std::string(name) + " needs --monitor");
    if (a.monitorAfter && a.json) fail("--monitor excludes --json");
    if (a.monitorAfter && (a.all || a.boards.size() > 1)) fail("--monitor takes one board");
    if (!a.serialList.empty() && !a.serialGiven) fail("--serial-list needs --serial ADDR: where the values go");
    if (a.command == CliCommand::Write && !a.series.empty() && !a.serialGiven)
        fail("--series needs --serial ADDR: where the values go");
    if (a.patchGiven && (a.serialGiven || a.all || a.boards.size() > 1)) fail("--serial-patch takes one board");
    if (a.csv && a.json) fail("--csv and --json exclude each other");
    if (a.command == CliCommand::Series) {
        if (positional.empty())
            fail("series needs a NAME");
        else
            a.name = positional[0];
        if (positional.size() > 1) fail("unexpected argument '" + positional[1] + "'");
    } else if (a.command == CliCommand::Write) {
        if (positional.empty())
            fail("write needs a FILE");
        else
            a.file = positional[0];
        if (positional.size() > 1) fail("unexpected argument '" + positional[1] + "'");
    } else if (!positional.empty()) {
        fail("unexpected argument '" + positional[0] + "'" + where);
    }
    if (a.command == CliCommand::Sim && a.ptyLink.empty() && firstError.empty()) fail("sim needs --pty LINK");

    if (a.help || a.version) return a;  // help is given whatever else is wrong
    if (!firstError.empty()) {
        a.ok = false;
        a.error = firstError;
    }
    return a;
}

bool LooksLikeCliCommand(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        const CliOption* o = FindOption(s.substr(0, s.find('=')));
        if (o && Accepts(*o, kWindowScope)) {
            // An option of the window without its value is the command
            // line's to report.
            if (o->value != OptionValue::Required) continue;
            const bool inlineValue = s.find('=') != std::string::npos;
            if (inlineValue ? s.size() == s.find('=') + 1 : ++i >= args.size()) return true;
            continue;
        }
        if (s == "-h" || s.rfind("--", 0) == 0) return true;  // help, version, unknown
        if (!s.empty() && s[0] == '-') return false;          // the toolkit's own options
        return true;                                          // a command word
    }
    return false;
}

bool TakeWindowOptions(std::vector<std::string>& args, LinkChoice* choice, std::string* error) {
    CliArgs unused;
    LinkOptionReader link;
    OptionSink sink{unused, link, {}};
    std::vector<std::string> rest;
    std::vector<const CliOption*> seen;
    std::string why = ReadOptions(args, args.size(), kWindowScope, Others::Left, "", sink, &rest, &seen);
    if (why.empty() && !link.Finish()) why = link.Error();
    LinkChoice result = link.Choice();
    if (why.empty()) CheckLinkChoice(result, &why);
    if (!why.empty()) {
        *error = why;
        return false;
    }
    args = std::move(rest);
    *choice = std::move(result);
    return true;
}

bool ParseWindowOptions(int argc, char** argv, LinkChoice* choice, std::string* error) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    LinkChoice parsed;
    if (!TakeWindowOptions(args, &parsed, error)) return false;
    if (!args.empty()) {
        *error = "unknown argument: " + args.front();
        return false;
    }
    *choice = std::move(parsed);
    return true;
}

std::string WindowUsage() {
    return "usage: h8sxwriter [--port PATH | --sim[=KEY=VALUE,...]]\n" + OptionsHelp(kWindowScope, HelpPlace::Window);
}
