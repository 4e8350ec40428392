// SPDX-License-Identifier: GPL-2.0-or-later
// What users bring to the commands, end to end: write then watch, a board
// wired otherwise, a converter named by its serial number, an erase that
// reports as a write does.
#include "CliFiles.h"

#include "cli/JsonValue.h"
#include "sim/UserProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The banner the simulated board's program shows for a flash holding `data`.
std::string BannerFor(const std::string& data) {
    const std::string flash = data + std::string(1024, '\xFF');
    return UserProgramBanner(SummarizeFlash(reinterpret_cast<const uint8_t*>(flash.data()), flash.size()));
}

}  // namespace

// write --monitor shows the restarted program's banner after the summary,
// also when the write ran at another rate than the program talks at; a
// failed write does not go on to the monitor.
TEST(CliWriteMonitor, ShowsTheBannerOfTheNewProgramOnlyAfterASuccess) {
    TempDir dir;
    const std::string data = Pattern(384);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    const std::string banner = BannerFor(data);
    for (const char* rate : {"38400", "fastest"}) {
        SCOPED_TRACE(rate);
        RunResult r =
            RunWriter({"write", dir.Sub("fw.mot"), "--monitor", "--rate", rate, Sim(dir.Sub("flash.bin"))}, kLimit);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const size_t summary = r.out.find("summary: ");
        ASSERT_NE(summary, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(AsCaptured(banner), summary), std::string::npos) << r.out;
    }

    RunResult failed =
        RunWriter({"write", dir.Sub("fw.mot"), "--monitor", Sim(dir.Sub("flash.bin"), "no-reply-block=2")}, kLimit);
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_EQ(failed.out.find("H8SX/1622 user program"), std::string::npos) << failed.out;
}

// The wiring options reach the restarts of every command, and the simulated
// board is wired as they say: a board whose mode line is inverted takes the
// write, its program then runs, and it can be erased and restarted.
TEST(CliWiring, EveryRestartingCommandTakesTheWiring) {
    TempDir dir;
    const std::string data = Pattern(256);
    WriteFile(dir.Sub("fw.mot"), MakeSrec(data));
    const std::vector<std::string> wiring = {"--lines", "mode=!rts", "--reset-ms", "150"};
    auto with = [&](std::vector<std::string> words) {
        words.insert(words.end(), wiring.begin(), wiring.end());
        words.push_back(Sim(dir.Sub("flash.bin")));
        return words;
    };
    RunResult w = RunWriter(with({"write", "-q", dir.Sub("fw.mot")}), kLimit);
    EXPECT_EQ(w.status, 0) << w.out << w.err;
    RunResult m = RunWriter(with({"monitor", "--reset", "--seconds", "1"}), kLimit);
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.out.find(AsCaptured(BannerFor(data))), std::string::npos) << m.out;
    RunResult e = RunWriter(with({"erase", "-q"}), kLimit);
    EXPECT_EQ(e.status, 0) << e.out << e.err;
    RunResult r = RunWriter(with({"reset"}), kLimit);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// --port ftdi:SERIAL with a number no converter has: one line naming what is
// there (on a machine without FTDI converters, that none is).
TEST(CliPort, AnUnknownSerialNumberIsOneLineNamingTheConverters) {
    RunResult r = RunWriter({"list", "--port", "ftdi:NOSUCH01"}, kLimit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("h8sxwriter: no FTDI converter has the serial number NOSUCH01; ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// erase ends as a write does: a summary line or one JSON object.
TEST(CliErase, SummarizesLikeAWrite) {
    TempDir dir;
    RunResult ok = RunWriter({"erase", Sim(dir.Sub("flash.bin"))}, kLimit);
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    ASSERT_FALSE(ok.OutLines().empty());
    EXPECT_EQ(ok.OutLines().back().rfind("summary: erase, 38400 bit/s, ", 0), 0u) << ok.out;
    EXPECT_NE(ok.OutLines().back().find(" s, blank check OK"), std::string::npos) << ok.out;

    RunResult failed = RunWriter({"erase", "--json", Sim(dir.Sub("flash.bin"), "error=4D:11")}, kLimit);
    EXPECT_EQ(failed.status, 1);
    JsonValue j;
    ASSERT_TRUE(ParseJson(failed.out, &j)) << failed.out;
    EXPECT_EQ(j.String("outcome"), "target-failed");
    EXPECT_EQ(j.Number("exit"), 1);
    EXPECT_EQ(j.Number("stage"), 16);
    EXPECT_EQ(j.String("message"), "blank check failed: error reply 0xCD 0x11 (checksum error)");
    EXPECT_EQ(j.String("board"), "restarted-erased");
}
