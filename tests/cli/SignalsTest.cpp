// SPDX-License-Identifier: GPL-2.0-or-later
// Stop signals sent to the commands: a gang write passes them on to its
// children and reports each board's state, a child that does not stop is
// killed, an erase stops cleanly.
#include "Gang.h"
#include "RunPosix.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The child of `parent` whose command line holds `marker`; -1 when none is
// found within 10 s.
pid_t ChildWith(pid_t parent, const std::string& marker) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (DIR* proc = opendir("/proc")) {
            while (dirent* e = readdir(proc)) {
                const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
                if (pid <= 0) continue;
                const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
                const size_t close = stat.rfind(')');
                if (close == std::string::npos || std::atoi(stat.c_str() + close + 4) != parent) continue;
                if (ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(marker) == std::string::npos) continue;
                closedir(proc);
                return pid;
            }
            closedir(proc);
        }
        usleep(10000);
    }
    return -1;
}

// True while `pid` exists and has not ended (a zombie has).
bool Running(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace

TEST(GangWrite, SigintStopsEveryBoardCleanlyAndReportsItsState) {
    TempDir dir;
    WriteFile(dir.Sub("fw.mot"), MakeSrec(Pattern(700)));
    // A long erase, so that the signal finds the boards inside the write.
    struct Case {
        std::vector<std::string> args;
        size_t boards;
    };
    const Case cases[] = {
        {Concat({"write", dir.Sub("fw.mot"), "--json"}, Boards(dir, {"erase-time=20s"})), 1},
        {Concat({"write", dir.Sub("fw.mot"), "--json"}, Boards(dir, {"erase-time=20s", "erase-time=20s"})), 2},
    };
    for (const Case& c : cases) {
        for (size_t k = 1; k <= 2; ++k) std::remove(dir.Sub("flash" + std::to_string(k) + ".bin").c_str());
        RunResult r = RunWriterWhile(c.args, kLimit, [&](pid_t pid) {
            // Each board's flash file appears when its write connects.
            for (size_t k = 1; k <= c.boards; ++k) WaitForPath(dir.Sub("flash" + std::to_string(k) + ".bin"), 10);
            kill(pid, SIGINT);
        });
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 130) << r.out << r.err;
        std::vector<JsonValue> all;
        if (c.boards == 1) {
            all.resize(1);
            ASSERT_TRUE(ParseJson(r.out, &all[0])) << r.out;
        } else {
            all = Summaries(r.out);
        }
        ASSERT_EQ(all.size(), c.boards) << r.out;
        for (const JsonValue& s : all) {
            EXPECT_EQ(s.String("outcome"), "interrupted") << r.out;
            EXPECT_EQ(s.String("message"), "interrupted by SIGINT");
            EXPECT_EQ(s.Number("exit"), 130);
            // Left in boot mode (or not yet touched, when the signal came
            // first), never restarted into a partial image.
            const std::string board = s.String("board").value_or("");
            EXPECT_TRUE(board == "untouched" || board.rfind("boot-mode-", 0) == 0) << r.out;
        }
    }

    // Without --json the write says so and what the board holds.
    RunResult r =
        RunWriterWhile({"write", dir.Sub("fw.mot"), Boards(dir, {"erase-time=20s"})[0]}, kLimit, [&](pid_t pid) {
            std::remove(dir.Sub("flash1.bin").c_str());
            WaitForPath(dir.Sub("flash1.bin"), 10);
            kill(pid, SIGTERM);
        });
    EXPECT_EQ(r.status, 143) << r.out << r.err;
    EXPECT_NE(r.out.find("\nwrite interrupted by SIGTERM; the board is "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("restarted"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsummary: 700 bytes, 0 blocks sent, "), std::string::npos) << r.out;
}

// A child that does not stop (here: stopped itself with SIGSTOP) does not
// hold the gang: it is killed a few seconds after the signal was passed on,
// or at once at a second signal, and reported as timed out.
TEST(GangWrite, AStuckChildIsKilledAndReportedAsTimedOut) {
    TempDir dir;
    WriteFile(dir.Sub("fw.mot"), MakeSrec(Pattern(700)));
    struct Case {
        int signals;
        const char* message;
    };
    for (const Case& c : {Case{1, "not stopped 3 s after SIGTERM, killed"}, Case{2, "killed at a second SIGTERM"}}) {
        for (size_t k = 1; k <= 2; ++k) std::remove(dir.Sub("flash" + std::to_string(k) + ".bin").c_str());
        const std::vector<std::string> boards = Boards(dir, {"", ""}, "erase-time=20s");
        pid_t stuck = -1;
        RunResult r = RunWriterWhile(Concat({"write", "--json", dir.Sub("fw.mot")}, boards), kLimit, [&](pid_t pid) {
            for (size_t k = 1; k <= 2; ++k) WaitForPath(dir.Sub("flash" + std::to_string(k) + ".bin"), 10);
            stuck = ChildWith(pid, "flash1.bin");
            const pid_t other = ChildWith(pid, "flash2.bin");
            ASSERT_GT(stuck, 0);
            ASSERT_GT(other, 0);
            kill(stuck, SIGSTOP);
            kill(pid, SIGTERM);
            if (c.signals == 2) {
                // The second once the first was passed on: the other board
                // has stopped by then.
                for (int i = 0; i < 500 && Running(other); ++i) usleep(10000);
                kill(pid, SIGTERM);
            }
        });
        ASSERT_FALSE(r.timedOut) << c.signals;
        EXPECT_EQ(r.status, 143) << r.out << r.err;
        const std::vector<JsonValue> all = Summaries(r.out);
        ASSERT_EQ(all.size(), 2u) << r.out;
        EXPECT_EQ(all[0].String("outcome"), "timed-out") << r.out;
        EXPECT_EQ(all[0].String("message"), c.message) << r.out;
        EXPECT_EQ(all[0].String("board"), "unknown");
        EXPECT_EQ(all[0].Number("exit"), 1);
        if (c.signals == 1) {
            EXPECT_EQ(all[1].String("outcome"), "interrupted") << r.out;
        }
        // The stuck child is gone, not left stopped behind.
        EXPECT_NE(kill(stuck, 0), 0);
    }
}

// A signal stops an erase cleanly with the board's state said.
TEST(CliErase, StopsCleanlyOnASignal) {
    TempDir dir;
    JsonValue j;
    // A long erase, so that the signal finds the board inside it.
    struct Case {
        int signal;
        bool json;
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(c.signal);
        std::remove(dir.Sub("slow.bin").c_str());
        std::vector<std::string> words = {"erase", Sim(dir.Sub("slow.bin"), "erase-time=20s")};
        if (c.json) words.push_back("--json");
        RunResult r = RunWriterWhile(words, kLimit, [&](pid_t pid) {
            WaitForPath(dir.Sub("slow.bin"), 10);  // made when the erase connects
            kill(pid, c.signal);
        });
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 128 + c.signal) << r.out << r.err;
        const std::string name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        if (c.json) {
            ASSERT_TRUE(ParseJson(r.out, &j)) << r.out;
            EXPECT_EQ(j.String("outcome"), "interrupted");
            EXPECT_EQ(j.String("message"), "interrupted by " + name);
            const std::string board = j.String("board").value_or("");
            EXPECT_TRUE(board == "untouched" || board.rfind("boot-mode-", 0) == 0) << r.out;
        } else {
            EXPECT_NE(r.out.find("\nerase interrupted by " + name + "; the board is "), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("restarted"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\nsummary: erase, "), std::string::npos) << r.out;
        }
    }
}
