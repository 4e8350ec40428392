// SPDX-License-Identifier: GPL-2.0-or-later
// The option table against what is derived from it: which commands accept an
// option, the help texts and the gang child's command line.
#include "OptionHelp.h"
#include "cli/CliOptions.h"
#include "cli/GangWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
