// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/WiringOptions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Each text goes through ReadWiringOptions on a fresh LineWiring, so an empty text shows the
// defaults: reset on DTR, mode on RTS, 0 ms. A later lines= replaces the whole wiring instead of
// merging with the earlier one, which is why reset falls back to dtr in the fourth case.
TEST(WiringOptions, ReadsWhatItCanAndNamesTheLinesItCannot) {
    struct Case {
        const char* text;
        const char* wiring;
        uint32_t resetMs;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"", "reset=dtr,mode=rts", 0, {}},
        {"lines=reset=rts,mode=dtr\nreset-ms=300\n", "reset=rts,mode=dtr", 300, {}},
        {"# a comment\r\n\r\n  lines=reset=!dtr  \r\nreset-ms=0", "reset=!dtr,mode=rts", 0, {}},
        {"lines=reset=rts\nlines=mode=!rts\n", "reset=dtr,mode=!rts", 0, {}},  // the last line wins
        {"lines=reset=cts\nreset-ms=20000\nreset-ms=-1\nbaud=9600\nlines\nreset-ms=250",
         "reset=dtr,mode=rts",
         250,
         {"line 1: lines: 'cts' is not a line: dtr, rts, !dtr or !rts",
          "line 2: reset-ms: '20000' is not a number of milliseconds from 0 to 10000",
          "line 3: reset-ms: '-1' is not a number of milliseconds from 0 to 10000",
          "line 4: 'baud=9600' is not lines=... or reset-ms=...", "line 5: 'lines' is not lines=... or reset-ms=..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LineWiring w;
        std::vector<std::string> problems;
        ReadWiringOptions(c.text, &w, &problems);
        EXPECT_EQ(LineWiringText(w), c.wiring);
        EXPECT_EQ(w.resetMs, c.resetMs);
        EXPECT_EQ(problems, c.problems);
    }
}

TEST(WiringOptions, AMissingFileIsNoProblemAndOnlyARegularFileIsRead) {
    TempDir dir;
    LineWiring w;
    std::vector<std::string> problems;
    LoadWiringOptions(dir.Sub("h8sxwriter.options"), &w, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(w, LineWiring{});

    // The same w is reused across loads; a folder is refused as not a regular file, while the
    // missing file above raised no problem at all.
    LoadWiringOptions(dir.MakeDir("folder"), &w, &problems);
    EXPECT_EQ(problems, std::vector<std::string>{"not a regular file"});

    dir.Write("h8sxwriter.options", "lines=reset=rts,mode=dtr\n");
    problems.clear();
    LoadWiringOptions(dir.Sub("h8sxwriter.options"), &w, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(LineWiringText(w), "reset=rts,mode=dtr");
}

}  // namespace
