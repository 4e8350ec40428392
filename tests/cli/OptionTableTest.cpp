// SPDX-License-Identifier: GPL-2.0-or-later
// The option table against what is derived from it: which commands accept an
// option, the help texts, the gang child's command line, and the manual page
// and bash completion, which must name what the table declares.
#include "cli/CliOptions.h"
#include "cli/GangWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

CliArgs Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "h8sxwriter");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ParseCliArgs(static_cast<int>(words.size()), argv.data());
}

// The least that each command needs besides an option.
std::vector<std::string> Minimal(CliCommand c) {
    if (c == CliCommand::None) return {};
    if (c == CliCommand::Write) return {"write", "f.mot"};
    if (c == CliCommand::Sim) return {"sim", "--pty", "link"};
    return {CommandName(c)};
}

// The option as one word, with a value when it takes one.
std::string Word(const CliOption& o, const char* name) {
    return o.value == OptionValue::Required ? std::string(name) + "=1" : std::string(name);
}

std::vector<CliCommand> Scopes() {
    std::vector<CliCommand> all{CliCommand::None};
    for (size_t k = 0; k < kCliCommandCount; ++k) all.push_back(kCliCommands[k].command);
    return all;
}

// The options a help text's lines name in their label column.
std::set<std::string> LabelledOptions(const std::string& help) {
    std::set<std::string> names;
    const std::regex label(R"(^  (-[a-z](, )?)?(--[a-z][a-z0-9-]*)?)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, label)) continue;
        const std::string shortName = m[1].str().substr(0, 2), longName = m[3].str();
        if (!shortName.empty()) names.insert(shortName);
        if (!longName.empty()) names.insert(longName);
    }
    return names;
}

std::string Shown(CliCommand c) {
    const CommandSet scope = CommandBit(c);
    return OptionsHelp(scope, HelpPlace::Options) + OptionsHelp(scope, HelpPlace::Link);
}

std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(H8_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(OptionTable, EachOptionIsAcceptedByItsCommandsAndRefusedByTheOthers) {
    for (size_t k = 0; k < kCliOptionCount; ++k) {
        const CliOption& o = kCliOptions[k];
        for (const char* name : {o.name, o.shortName}) {
            if (!name) continue;
            for (CliCommand c : Scopes()) {
                std::vector<std::string> words = Minimal(c);
                const std::string word = Word(o, name);
                words.push_back(word);
                const CliArgs a = Parse(words);
                const std::string unknown =
                    "unknown option '" + word + "'" + (c == CliCommand::None ? "" : std::string(" for ") + words[0]);
                if (Accepts(o, CommandBit(c))) {
                    EXPECT_NE(a.error, unknown) << word;
                } else {
                    EXPECT_EQ(a.error, unknown) << word << " with '" << CommandName(c) << "'";
                }
            }
        }
        // A flag takes no value.
        if (o.value == OptionValue::None && Accepts(o, CommandBit(CliCommand::Write))) {
            EXPECT_FALSE(Parse({"write", "f.mot", std::string(o.name) + "=1"}).ok) << o.name;
        }
    }
}

TEST(OptionTable, EveryOptionAHelpTextNamesIsAcceptedThere) {
    for (CliCommand c : Scopes()) {
        const std::set<std::string> named = LabelledOptions(Shown(c));
        if (c != CliCommand::Reset && c != CliCommand::List) {
            EXPECT_FALSE(named.empty()) << CommandName(c);
        }
        for (const std::string& name : named) {
            const CliOption* o = FindOption(name);
            ASSERT_NE(o, nullptr) << name;
            EXPECT_TRUE(Accepts(*o, CommandBit(c))) << name << " shown by '" << CommandName(c) << "'";
        }
    }
    // The window's usage names only what the window takes.
    for (const std::string& name : LabelledOptions(OptionsHelp(kWindowScope, HelpPlace::Window))) {
        const CliOption* o = FindOption(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_TRUE(Accepts(*o, kWindowScope)) << name;
    }
}

TEST(OptionTable, GangChildKeepsEveryOptionThatAppliesToABoard) {
    LinkChoice board;
    board.kind = LinkChoice::Kind::Sim;
    for (size_t k = 0; k < kCliOptionCount; ++k) {
        const CliOption& o = kCliOptions[k];
        if (!Accepts(o, CommandBit(CliCommand::Write))) continue;
        for (const char* name : {o.name, o.shortName}) {
            if (!name) continue;
            // Both spellings of a value: behind '=' and as the next word.
            std::vector<std::vector<std::string>> given{{Word(o, name)}};
            if (o.value == OptionValue::Required) given.push_back({name, "7"});
            for (const std::vector<std::string>& option : given) {
                const std::vector<std::string> without{"write", "--sim", "f.mot", "--sim=silent"};
                std::vector<std::string> with = without;
                with.insert(with.begin() + 2, option.begin(), option.end());
                // Kept where it was given, or dropped without a trace.
                std::vector<std::string> expected = ChildArguments(without, board, 3);
                if (o.passedToGangChild) expected.insert(expected.begin() + 1, option.begin(), option.end());
                EXPECT_EQ(ChildArguments(with, board, 3), expected) << option[0];
            }
        }
    }
}

TEST(OptionTable, ManualPageAndCompletionNameWhatEachCommandShows) {
    const std::string man = ReadSource("packaging/h8sxwriter.1");
    const std::string completion = ReadSource("packaging/h8sxwriter.bash");
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(completion.empty());
    for (CliCommand c : Scopes()) {
        // What bash offers after "h8sxwriter COMMAND -", less any "=VALUE".
        const std::string script = "source '" + std::string(H8_SOURCE_DIR) +
                                   "/packaging/h8sxwriter.bash'; COMP_LINE='h8sxwriter " + CommandName(c) +
                                   (c == CliCommand::None ? "" : " ") +
                                   "-'; COMP_POINT=${#COMP_LINE}; _h8sxwriter; printf '%s\\n' \"${COMPREPLY[@]}\"";
        std::string quoted;  // the script in single quotes, for the shell popen starts
        for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        FILE* p = ::popen(("bash -c '" + quoted + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::set<std::string> offered;
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string word(line);
            word.erase(word.find_last_not_of('\n') + 1);
            offered.insert(word.substr(0, word.find('=')));
        }
        ASSERT_EQ(::pclose(p), 0);
        std::set<std::string> shown = LabelledOptions(Shown(c));
        shown.insert({"--help", "-h"});
        EXPECT_EQ(offered, shown) << "'" << CommandName(c)
                                  << "': the completion offers other options than --help shows";
    }
    // The manual page describes every option but the hidden ones.
    for (size_t k = 0; k < kCliOptionCount; ++k) {
        const CliOption& o = kCliOptions[k];
        if (!o.help[0].text) continue;
        for (const char* name : {o.name, o.shortName}) {
            if (!name) continue;
            std::string escaped;  // a '-' is written "\-" there
            for (const char* c = name; *c; ++c) escaped += *c == '-' ? std::string("\\-") : std::string(1, *c);
            EXPECT_NE(man.find(escaped), std::string::npos) << name << " is not in the manual page";
        }
    }
}
