// SPDX-License-Identifier: GPL-2.0-or-later
// The manual page and the bash completion of the Linux package name what
// the option table declares; the completion is run by bash.
#include "OptionHelp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::string(H8_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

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
