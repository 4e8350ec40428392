// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests of the option table read from it: every command's scope,
// the options a help text names, and what a command's --help shows.
#pragma once

#include "cli/CliOptions.h"

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<CliCommand> Scopes() {
    std::vector<CliCommand> all{CliCommand::None};
    for (size_t k = 0; k < kCliCommandCount; ++k) all.push_back(kCliCommands[k].command);
    return all;
}

// The options a help text's lines name in their label column.
inline std::set<std::string> LabelledOptions(const std::string& help) {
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

inline std::string Shown(CliCommand c) {
    const CommandSet scope = CommandBit(c);
    return OptionsHelp(scope, HelpPlace::Options) + OptionsHelp(scope, HelpPlace::Link);
}
