// SPDX-License-Identifier: GPL-2.0-or-later
// The commands on Linux's own links and files: the board served on a
// pseudo-terminal through the tty backend, paths that are no serial port,
// and a file name with quotes (Windows allows none).
#include "CliFiles.h"
#include "RunPosix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CliList, SaysWhyAPathIsNoConverter) {
    TempDir dir;
    dir.Write("plain", "");
    struct Case {
        std::string path, err;
    };
    for (const Case& c :
         {Case{"/dev/null", "h8sxwriter: /dev/null: not a serial port (a character device of class mem)\n"},
          Case{dir.Sub("plain"), "h8sxwriter: " + dir.Sub("plain") + ": not a serial port (a regular file)\n"}}) {
        RunResult r = RunWriter({"list", "--port", c.path}, kLimit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CliWrite, ProgramsTheBoardOnAPseudoTerminalThroughTheTtyBackend) {
    TempDir dir;
    const std::string data = Pattern(200);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    Background board({"sim", "--pty", dir.Sub("link"), Sim(dir.Sub("flash.bin"))});
    ASSERT_TRUE(WaitForPath(dir.Sub("link"), 10)) << "the board's link did not appear";

    RunResult r = RunWriter({"write", dir.Sub("fw.mot"), "--port", dir.Sub("link"), "--verify"}, kLimit);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.OutLines(), kGoodWrite));
    const std::vector<std::string> lines = r.OutLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "verify OK, 256 bytes compared");
    EXPECT_EQ(board.Stop(), 0);
    ExpectFlashHolds(dir.Sub("flash.bin"), data);

    // The erase, on a board started anew on that flash (a pty has no reset
    // line, so only a new board starts in boot mode).
    Background again({"sim", "--pty", dir.Sub("link2"), Sim(dir.Sub("flash.bin"))});
    ASSERT_TRUE(WaitForPath(dir.Sub("link2"), 10));
    RunResult erase = RunWriter({"erase", "--port", dir.Sub("link2")}, kLimit);
    EXPECT_EQ(erase.status, 0) << erase.out << erase.err;
    ASSERT_GE(erase.OutLines().size(), 2u);
    EXPECT_EQ(erase.OutLines()[erase.OutLines().size() - 2], "blank check OK, the flash is erased");
    EXPECT_EQ(erase.OutLines().back().rfind("summary: erase, ", 0), 0u) << erase.out;
    EXPECT_EQ(again.Stop(), 0);
    EXPECT_EQ(ReadFile(dir.Sub("flash.bin")).find_first_not_of('\xFF'), std::string::npos);
}

TEST(CliWrite, ProgramsAtANonStandardRateThroughTheTtyBackend) {
    // 390,625 bit/s, the chip's rate for 390,600, has no termios constant:
    // the tty backend sets it through termios2, and the board on the pty
    // reads it back from the line.
    TempDir dir;
    const std::string data = Pattern(3000);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    Background board({"sim", "--pty", dir.Sub("link"), Sim(dir.Sub("flash.bin"))});
    ASSERT_TRUE(WaitForPath(dir.Sub("link"), 10)) << "the board's link did not appear";

    RunResult r = RunWriter({"write", dir.Sub("fw.mot"), "--port", dir.Sub("link"), "--rate", "390600"}, kLimit);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.OutLines(), kGoodWrite));
    EXPECT_EQ(LastMessage(r), "FLASH ROM write correct done!");
    EXPECT_EQ(r.OutLines().back().rfind("summary: 3000 bytes, 24 blocks sent, 390600 bit/s, ", 0), 0u) << r.out;
    EXPECT_EQ(board.Stop(), 0);
    ExpectFlashHolds(dir.Sub("flash.bin"), data);
}

// --json quotes the file's name.
TEST(CliWrite, JsonQuotesTheFilesName) {
    TempDir dir;
    WriteFile(dir.Sub("bad \"name\".mot"), "S1130000GG\nS9030000FC\n");
    RunResult r = RunWriter({"write", "--json", dir.Sub("bad \"name\".mot"), Sim(dir.Sub("flash.bin"))}, kLimit);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("{\"file\":" + JsonQuoted(dir.Sub("bad \"name\".mot")) + ",", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"message\":\"file format err line 1\""), std::string::npos) << r.out;
}

}  // namespace
