// SPDX-License-Identifier: GPL-2.0-or-later
// The commands as a careless script or a crowded production line starts
// them: standard descriptors closed, a second process on the same port or
// flash file, a flash file the board cannot use.
#include "CliFiles.h"
#include "RunPosix.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits up to `seconds` until process `pid` holds a descriptor on `path`
// (after symbolic links); the lock is taken right after the open.
bool WaitUntilOpenedBy(pid_t pid, const std::string& path, double seconds) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (int fd = 0; fd < 64; ++fd) {
            char target[PATH_MAX] = {};
            const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == resolved) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(CliUnattended, ClosedStandardDescriptorsNeverBecomeTheFlashFile) {
    TempDir dir;
    const std::string data = Pattern(300);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    RunResult normal = RunWriter({"write", dir.Sub("fw.mot"), Sim(dir.Sub("normal.bin"))}, kLimit);
    ASSERT_EQ(normal.status, 0) << normal.out << normal.err;
    const std::string written = ReadFile(dir.Sub("normal.bin"));

    struct Case {
        std::vector<std::string> args;  // the flash file is added
        std::vector<int> closed;
    };
    const Case cases[] = {
        {{"write", dir.Sub("fw.mot")}, {1}},
        {{"write", dir.Sub("fw.mot")}, {0, 1, 2}},
        {{"monitor", "--reset", "--seconds", "0.5"}, {2}},
        {{"monitor", "--reset", "--seconds", "0.5"}, {0}},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        for (int fd : c.closed) what += std::to_string(fd) + ">&- ";
        const std::string flash = dir.Sub("flash.bin");
        WriteFile(flash, written);
        std::vector<std::string> args = c.args;
        args.push_back(Sim(flash));
        RunResult r = RunWriterClosing(args, kLimit, c.closed);
        ASSERT_FALSE(r.timedOut) << what;
        EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
        EXPECT_TRUE(ReadFile(flash) == written) << what << ": the flash file changed";
        // Standard input taken over would send the flash file to the target,
        // whose program echoes it.
        EXPECT_EQ(r.out.find(data.substr(0, 32)), std::string::npos) << what;
    }
}

// A second write on the port or the flash file of a write under way is
// refused at once; the first ends as if alone.
TEST(CliUnattended, SecondWriterIsRefusedWhileTheFirstRuns) {
    TempDir dir;
    const std::string data = Pattern(300);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    WriteFile(dir.Sub("other.mot"), MakeSrec(Pattern(100).substr(1) + "x"));
    Background board({"sim", "--pty", dir.Sub("link"), Sim(dir.Sub("pty.bin"), "erase-time=1500ms")});
    ASSERT_TRUE(WaitForPath(dir.Sub("link"), 10));

    struct Case {
        std::vector<std::string> link;  // of both writes
        std::string held;               // the path the first one holds
        std::string flash;              // where the first one's image lands
    };
    const Case cases[] = {
        {{"--port", dir.Sub("link")}, dir.Sub("link"), dir.Sub("pty.bin")},
        {{Sim(dir.Sub("sim.bin"), "erase-time=1500ms")}, dir.Sub("sim.bin"), dir.Sub("sim.bin")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> first = {"write", dir.Sub("fw.mot")};
        first.insert(first.end(), c.link.begin(), c.link.end());
        std::vector<std::string> second = {"write", dir.Sub("other.mot")};
        second.insert(second.end(), c.link.begin(), c.link.end());
        if (c.held == c.flash) WriteFile(c.flash, "");  // the path to watch exists at once
        RunResult other;
        RunResult r = RunWriterWhile(first, kLimit, [&](pid_t pid) {
            ASSERT_TRUE(WaitUntilOpenedBy(pid, c.held, 10)) << c.held;
            other = RunWriter(second, kLimit);
        });
        EXPECT_EQ(other.status, 1) << c.held << "\n" << other.out << other.err;
        EXPECT_EQ(other.err, "h8sxwriter: " + c.held + " is in use by another process\n");
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << c.held << "\n" << r.out << r.err;
        if (c.held != c.flash) {
            EXPECT_EQ(board.Stop(), 0);
        }
        ExpectFlashHolds(c.flash, data);
    }
}

// A flash file the board cannot keep its flash in is refused before
// anything is sent, with its path and the reason; one of another size is
// made to hold exactly the flash.
TEST(CliUnattended, UnusableFlashFileIsRefused) {
    TempDir dir;
    WriteFile(dir.Sub("fw.mot"), MakeSrec(Pattern(64)));
    dir.MakeDir("folder");
    WriteFile(dir.Sub("readonly.bin"), std::string(64 * 1024, '\x11'));
    chmod(dir.Sub("readonly.bin").c_str(), 0444);
    struct Case {
        std::string flash, reason;
    };
    std::vector<Case> cases = {{dir.Sub("folder"), "Is a directory"}, {"/dev/null", "not a regular file"}};
    // Root writes a file whatever its mode says.
    if (geteuid() != 0) cases.push_back({dir.Sub("readonly.bin"), "Permission denied"});
    for (const Case& c : cases) {
        for (const std::vector<std::string>& command : {std::vector<std::string>{"write", dir.Sub("fw.mot")},
                                                        std::vector<std::string>{"monitor", "--seconds", "0.2"},
                                                        std::vector<std::string>{"sim", "--pty", dir.Sub("link")}}) {
            std::vector<std::string> args = command;
            args.push_back(Sim(c.flash));
            RunResult r = RunWriter(args, kLimit);
            EXPECT_EQ(r.status, 1) << command[0] << " " << c.flash << "\n" << r.out << r.err;
            EXPECT_NE(r.err.find(c.flash + ": " + c.reason + "\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("FLASH ROM write correct done!"), std::string::npos) << r.out;
            EXPECT_FALSE(dir.Exists("link"));
        }
    }

    // A file of another flash size: cut to this one, the bytes beyond gone.
    WriteFile(dir.Sub("big.bin"), std::string(128 * 1024, '\x22'));
    RunResult r = RunWriter({"write", dir.Sub("fw.mot"), Sim(dir.Sub("big.bin"))}, kLimit);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ExpectFlashHolds(dir.Sub("big.bin"), Pattern(64));
    EXPECT_EQ(ReadFile(dir.Sub("big.bin")).size(), 64u * 1024);
}

// However the pty board is ended, its link goes with it: a link left behind
// would name a pty number that the next terminal program gets.
TEST(CliUnattended, PtyBoardRemovesItsLinkOnEveryStopSignal) {
    TempDir dir;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        Background board({"sim", "--pty", dir.Sub("link"), Sim(dir.Sub("flash.bin"))});
        ASSERT_TRUE(WaitForPath(dir.Sub("link"), 10)) << signal;
        EXPECT_EQ(board.Stop(5, signal), 0) << signal;
        struct stat st;
        EXPECT_NE(lstat(dir.Sub("link").c_str(), &st), 0) << "signal " << signal << " left the link";
    }
}

// With standard output a full pipe that nobody reads, the monitor still
// ends at its --seconds and on SIGTERM: the target echoes more than the pipe
// holds.
TEST(CliUnattended, MonitorEndsThoughItsReaderStalls) {
    TempDir dir;
    WriteFile(dir.Sub("fw.mot"), MakeSrec(Pattern(200)));
    ASSERT_EQ(RunWriter({"write", "-q", dir.Sub("fw.mot"), Sim(dir.Sub("flash.bin"))}, kLimit).status, 0);
    const std::string chatter(16000, 'x');
    // The monitor is held up once the pipe's content stops growing.
    const auto full = [](int readEnd) {
        int last = -1, same = 0;
        for (int i = 0; i < 1000; ++i) {
            int waiting = 0;
            ioctl(readEnd, FIONREAD, &waiting);
            same = waiting > 0 && waiting == last ? same + 1 : 0;
            if (same == 30) return true;
            last = waiting;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    RunResult timed = RunWriterStalled({"monitor", "--seconds", "2", Sim(dir.Sub("flash.bin"))}, 8, chatter,
                                       [&](pid_t, int readEnd) { EXPECT_TRUE(full(readEnd)); });
    EXPECT_FALSE(timed.timedOut) << "--seconds 2 did not end the monitor";
    EXPECT_EQ(timed.status, 0) << timed.err;

    RunResult stopped =
        RunWriterStalled({"monitor", Sim(dir.Sub("flash.bin"))}, 8, chatter, [&](pid_t pid, int readEnd) {
            EXPECT_TRUE(full(readEnd));
            kill(pid, SIGTERM);
        });
    EXPECT_FALSE(stopped.timedOut) << "SIGTERM did not end the monitor";
    EXPECT_EQ(stopped.status, 0) << stopped.err;
}

}  // namespace
