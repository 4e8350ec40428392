// SPDX-License-Identifier: GPL-2.0-or-later
// The board around the boot program: reset and mode lines, the flash file,
// the user program's figures, the options text, and the real-time device.
#include "SimHost.h"
#include "sim/SimProvider.h"
#include "sim/UserProgram.h"
#include "support/SimScope.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Whatever DTR and RTS were left at, EnterBootModeLines must end with DTR set, RTS cleared and a
// fresh boot restart into Adjusting. ResetTargetLines must end with DTR cleared, RTS set and a
// fresh user restart whose banner describes the loaded flash.
TEST(SimBoardLines, TheWritersSequencesChooseTheMode) {
    struct Start {
        const char* what;
        bool dtr, rts;
    };
    for (const Start& s : std::vector<Start>{{"both cleared", false, false},
                                             {"DTR set", true, false},
                                             {"RTS set", false, true},
                                             {"both set", true, true}}) {
        SCOPED_TRACE(s.what);
        TestForm form;
        form.LinkBusy = 1;  // the test talks to the board itself: the monitor's pump stays off the link
        SimScope sim(form);
        sim.board.LoadFlash(Bytes(300, 0x5A));
        (s.dtr ? SetDtr : ClearDtr)(DeviceHandle);
        (s.rts ? SetRts : ClearRts)(DeviceHandle);
        // One tick passes before the restart counts are taken, so the comparisons below count only
        // the restarts the writer's own sequences cause.
        form.WaitForTicks(1);

        const int boots = sim.board.Inspect().log.bootRestarts;
        EnterBootModeLines(form);
        EXPECT_TRUE(sim.board.Inspect().dtr);
        EXPECT_FALSE(sim.board.Inspect().rts);
        EXPECT_GT(sim.board.Inspect().log.bootRestarts, boots);
        form.WaitForTicks(1);
        EXPECT_EQ(sim.board.Inspect().state, SimState::Adjusting);
        // In Adjusting the board answers the single 0x00 with a single 0x00.
        EXPECT_EQ(Exchange(form, {0x00}), Bytes{0x00});

        const int users = sim.board.Inspect().log.userRestarts;
        // The user program talks at 38400; at another rate its bytes arrive garbled, as the last
        // test shows.
        SetBaudRate(DeviceHandle, 38400);
        ResetTargetLines(form);
        EXPECT_FALSE(sim.board.Inspect().dtr);
        EXPECT_TRUE(sim.board.Inspect().rts);
        EXPECT_GT(sim.board.Inspect().log.userRestarts, users);
        Bytes banner = Collect(form, 40, 5);
        EXPECT_EQ(sim.board.Inspect().state, SimState::UserProgram);
        // 300 bytes without a trailer round up to the end of their 128-byte block, 384. The sum is
        // 300 * 0x5A + 84 * 0xFF = 27000 + 21420 = 48420, which still fits in 16 bits.
        EXPECT_EQ(Text(banner), UserProgramBanner({384, static_cast<uint16_t>(300 * 0x5A + 84 * 0xFF)}));
    }
}

// Toggling RTS alone restarts nothing. ResetTargetLines does restart the chip, but a blank flash
// holds no program, so there is no banner and no echo.
TEST(SimBoardLines, RtsAloneRestartsNothingAndABlankFlashStaysQuiet) {
    TestForm form;
    form.LinkBusy = 1;  // the test talks to the board itself: the monitor's pump stays off the link
    SimScope sim(form);
    SetRts(DeviceHandle);
    ClearRts(DeviceHandle);
    EXPECT_EQ(sim.board.Inspect().log.Restarts(), 0);
    SetBaudRate(DeviceHandle, 38400);
    ResetTargetLines(form);
    EXPECT_EQ(sim.board.Inspect().log.userRestarts, 2);  // one per DTR change
    EXPECT_EQ(Collect(form, 1, 3), Bytes{});
    EXPECT_EQ(sim.board.Inspect().state, SimState::UserBlank);
    EXPECT_EQ(Exchange(form, {'x'}, 1, 2), Bytes{});
}

// A block programmed in one run must be in the flash file afterwards and must be what the next run
// starts with. Loading 0x00 first makes the session's erase visible: byte 0 reads 0xFF on disk.
TEST(SimBoardFlash, PersistsBetweenRuns) {
    TempDir dir;
    SimOptions options;
    options.flashPath = dir.Sub("made/sub/flash.bin");  // folders made as needed
    options.flashSize = 8192;
    Bytes data(128);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    {
        TestForm form;
        form.LinkBusy = 1;  // the test talks to the board itself: the monitor's pump stays off the link
        SimScope sim(form, options);
        EXPECT_EQ(sim.board.Inspect().flashFileError, "");
        sim.board.LoadFlash(Bytes(8192, 0x00));  // erased by the session below
        ToProgramming(form);
        // The programming block goes to address 1024 with the 128 bytes of data; 0x06 is the
        // board's only reply.
        ASSERT_EQ(Exchange(form, BlockCommand(1024, data.data())), Bytes{0x06});
    }
    Bytes onDisk;
    {
        std::ifstream in(options.flashPath, std::ios::binary);  // let go before the next run holds the file
        onDisk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(onDisk.size(), 8192u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), onDisk.begin() + 1024));
    EXPECT_EQ(onDisk[0], 0xFF);

    // The next run meets the program: its banner names it.
    TestForm form;
    form.LinkBusy = 1;  // the test talks to the board itself: the monitor's pump stays off the link
    SimScope sim(form, options);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), sim.board.Inspect().flash.begin() + 1024));
    SetBaudRate(DeviceHandle, 38400);
    ResetTargetLines(form);
    // Worked sum: 0 + 1 + ... + 127 = 8128, plus 1024 * 0xFF = 261120 for the erased bytes before
    // the block, is 269248, which is 0x1BC0 once cut to 16 bits. The size 1152 is 1024 + 128, the
    // end of the last block in use.
    uint32_t sum = 0;
    for (uint8_t b : data) sum += b;
    sum += 1024 * 0xFF;
    // From DTR cleared the sequence restarts the chip twice, but the second
    // restart comes before the first start has greeted: one banner.
    const std::string banner = UserProgramBanner({1152, static_cast<uint16_t>(sum)});
    EXPECT_EQ(sim.board.Inspect().log.userRestarts, 2);
    EXPECT_EQ(Text(Collect(form, 2 * banner.size(), 10)), banner);
}

// A folder cannot be made under /proc, so the file fails and flashFileError says so. The board
// still keeps its flash in memory.
TEST(SimBoardFlash, UnusableFileLeavesTheFlashInMemory) {
    SimOptions options;
    options.flashPath = "/proc/h8sxwriter-cannot-be-here/flash.bin";
    SimBoard board(options);
    EXPECT_NE(board.Inspect().flashFileError, "");
    board.LoadFlash(Bytes(10, 0x01));
    EXPECT_EQ(board.Inspect().flash[9], 0x01);
}

// SummarizeFlash counts the bytes before a complete trailer as the image. Without one, the size
// runs to the end of the last 128-byte block that holds anything other than 0xFF, and the sum is
// taken over those bytes as a 16-bit sum.
TEST(UserProgram, SizeAndSum) {
    auto flash = [](std::initializer_list<std::pair<size_t, Bytes>> parts) {
        Bytes f(1024, 0xFF);
        for (const auto& p : parts) std::copy(p.second.begin(), p.second.end(), f.begin() + p.first);
        return f;
    };
    const Bytes trailer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'Q', 'X', 'A', '0', '6', '0', '2', '2', '0'};
    const uint16_t markerSum = 5 * 0xFF + 'Q' + 'X' + 'A' + '0' + '6' + '0' + '2' + '2' + '0';
    struct Case {
        const char* what;
        Bytes flash;
        uint32_t size;
        uint16_t sum;
    };
    // For the no-trailer case: 129 bytes of 3 end in the second block, so the size is 256 and the
    // sum is 387 + 127 * 0xFF = 32772. The cut trailer's eight bytes end at 128, so that image is
    // one block long.
    const std::vector<Case> cases = {
        {"blank", flash({}), 0, 0},
        {"trailer right behind 200 bytes", flash({{0, Bytes(200, 1)}, {200, trailer}}), 200, 200},
        {"trailer at 0 (empty image)", flash({{0, trailer}}), 0, 0},
        {"image ending in 0xFF bytes", flash({{0, Bytes(10, 2)}, {10, Bytes(3, 0xFF)}, {13, trailer}}), 13,
         static_cast<uint16_t>(20 + 3 * 0xFF)},
        {"no trailer: end of the last block in use", flash({{0, Bytes(129, 3)}}), 256,
         static_cast<uint16_t>(129 * 3 + 127 * 0xFF)},
        {"cut marker counts as no trailer",
         flash({{0, Bytes(120, 4)}, {120, Bytes(trailer.begin(), trailer.begin() + 8)}}), 128,
         static_cast<uint16_t>(120 * 4 + 5 * 0xFF + 'Q' + 'X' + 'A')},
        {"data behind the trailer is not counted", flash({{0, Bytes(5, 5)}, {5, trailer}, {600, Bytes(1, 9)}}), 5, 25},
    };
    (void)markerSum;
    for (const Case& c : cases) {
        FlashSummary s = SummarizeFlash(c.flash.data(), c.flash.size());
        EXPECT_EQ(s.size, c.size) << c.what;
        EXPECT_EQ(s.sum, c.sum) << c.what;
    }
    // The size is printed in decimal and the sum as four upper-case hex digits, followed by CR LF.
    EXPECT_EQ(UserProgramBanner({3000, 0x1A2B}), "H8SX/1622 user program: 3000 bytes, sum 0x1A2B\r\n");
    EXPECT_EQ(UserProgramBanner({983092, 0x000F}), "H8SX/1622 user program: 983092 bytes, sum 0x000F\r\n");
}

// An empty text leaves every default. The full text shows the forms each key takes: time suffixes
// us, ms and s, a K size suffix, and error as a hex command with an optional code. It also shows
// clock in MHz kept in hundredths (12.8 gives 1280), garble=end naming kSimEndCommand, and bare or
// =1 flags.
TEST(SimOptionsText, ParsesEveryKey) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions("", &o, &error)) << error;
    EXPECT_EQ(o.flashPath, DefaultSimFlashPath());
    EXPECT_EQ(o.flashSize, 1u << 20);
    EXPECT_EQ(o.eraseMicros, 500000);
    EXPECT_EQ(o.startupMicros, 5000);
    EXPECT_EQ(o.programMicros, 1000);
    EXPECT_EQ(o.latencyMicros, 1000);
    EXPECT_EQ(o.crystalUnits, 1250u);
    EXPECT_EQ(o.maxRate, 0u);

    ASSERT_TRUE(
        ParseSimOptions("flash=/tmp/f.bin,flash-size=512K,startup-time=200us,erase-time=20s,"
                        "program-time=2ms,sync-zeros=4,product=H8S/2378,silent,no-e6=1,"
                        "error=3F:0x25,garble=end,no-reply-block=7,unplug-after=120,corrupt=0x1F0:5A,"
                        "clock=12.8,max-rate=115200,latency=16ms",
                        &o, &error))
        << error;
    EXPECT_EQ(o.flashPath, "/tmp/f.bin");
    EXPECT_EQ(o.flashSize, 512u * 1024);
    EXPECT_EQ(o.startupMicros, 200);
    EXPECT_EQ(o.eraseMicros, 20000000);
    EXPECT_EQ(o.programMicros, 2000);
    EXPECT_EQ(o.syncZeros, 4);
    EXPECT_EQ(o.productName, "H8S/2378");
    EXPECT_TRUE(o.silent);
    EXPECT_TRUE(o.noE6);
    EXPECT_EQ(o.errorCommand, 0x3F);
    EXPECT_EQ(o.errorCode, 0x25);
    EXPECT_EQ(o.garbleCommand, kSimEndCommand);
    EXPECT_EQ(o.noReplyBlock, 7u);
    EXPECT_EQ(o.unplugAfter, 120);
    EXPECT_EQ(o.corruptAddress, 0x1F0);
    EXPECT_EQ(o.corruptValue, 0x5A);
    EXPECT_EQ(o.crystalUnits, 1280u);
    EXPECT_EQ(o.maxRate, 115200u);
    EXPECT_EQ(o.latencyMicros, 16000);

    // A bare erase-time is read as milliseconds, 750 becoming 750000 us. An error without a code,
    // or a corrupt without a value, leaves that part at -1, and flash=none clears the path.
    ASSERT_TRUE(ParseSimOptions("flash=none,erase-time=750,error=0x50,corrupt=4096", &o, &error)) << error;
    EXPECT_EQ(o.flashPath, "");
    EXPECT_EQ(o.eraseMicros, 750000);
    EXPECT_EQ(o.errorCommand, 0x50);
    EXPECT_EQ(o.errorCode, -1);
    EXPECT_EQ(o.corruptAddress, 4096);
    EXPECT_EQ(o.corruptValue, -1);
    ASSERT_TRUE(ParseSimOptions("error=4D,garble=52,clock=16", &o, &error)) << error;
    EXPECT_EQ(o.crystalUnits, 1600u);
    EXPECT_EQ(o.errorCommand, 0x4D);
    EXPECT_EQ(o.garbleCommand, 0x52);
}

// Each text must be refused, with an error message that contains the key or phrase given, so a
// maintainer can see which option was at fault.
TEST(SimOptionsText, RejectsUnknownKeysAndBadValues) {
    struct Case {
        const char* text;
        const char* inMessage;
    };
    for (const Case& c : std::vector<Case>{
             {"colour=red", "unknown option \"colour\""},
             {"erase-time=fast", "erase-time"},
             {"erase-time=-1s", "erase-time"},
             {"erase-time=2h", "erase-time"},
             {"flash-size=1000", "flash-size"},
             {"flash-size=0", "flash-size"},
             {"flash-size=32M", "flash-size"},
             {"sync-zeros=0", "sync-zeros"},
             {"product=", "product"},
             {"silent=maybe", "silent"},
             {"error=0x99", "error"},
             {"error=0x00", "error"},
             {"error=3F:end", "error"},
             {"garble=xyz", "garble"},
             {"no-reply-block=0", "no-reply-block"},
             {"unplug-after=many", "unplug-after"},
             {"corrupt=1M", "corrupt"},
             {"clock=12.555", "clock"},
             {"clock=12.", "clock"},
             {"clock=0.5", "clock"},
             {"clock=fast", "clock"},
             {"max-rate=0", "max-rate"},
             {"latency=1us1", "latency"},
             {"corrupt=0x:1", "corrupt"},
             {"corrupt=16:100", "corrupt"},
             {"flash-size=4K,corrupt=4096", "outside the flash"},
             {"erase-time", "needs a value"},
             {"silent,,no-e6", "empty option"},
         }) {
        // A fresh SimOptions for each case, so one case's refusal cannot leave values behind for
        // the next one.
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(c.text, &o, &error)) << c.text;
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << c.text << ": " << error;
    }
}

// At 38400 baud a byte takes 10 bits, 10 * 1000000 / 38400 = 260 us after truncation. NextDue is
// the first byte's arrival, while NextWake is the whole 134-byte frame, about 34895 us. The
// tolerance of 134 allows one microsecond of rounding per byte.
TEST(SimBoardTime, AHostOnRealTimeLooksOnceAFrameHasArrived) {
    SimBoard board{SimOptions{}};
    board.SetHostRate(38400);
    const Bytes frame(134, 0x5A);
    board.HostWrite(frame.data(), static_cast<uint32_t>(frame.size()));
    const int64_t byte = 10 * 1000000 / 38400;  // whole microseconds
    // Each byte is an event of its own, but the host is woken for the last.
    EXPECT_NEAR(board.NextDue(), board.Now() + byte, 1);
    EXPECT_NEAR(board.NextWake(), board.Now() + 134 * 10 * 1000000 / 38400, 134);
    // Once the frame has been delivered nothing is left to send, and the next wake-up falls back
    // to the board's next event.
    board.Advance(board.NextWake());
    EXPECT_EQ(board.HostPendingTx(), 0u);
    EXPECT_EQ(board.NextWake(), board.NextDue());
}

}  // namespace

namespace {
// LoadFlash on a blank board switches it straight into UserProgram without any line change. The
// board echoes at 38400, while at 19200 the echoed byte no longer matches what was sent.
TEST(SimBoardLines, LoadedFlashRunsAsIfStartedLongAgo) {
    TestForm form;
    form.LinkBusy = 1;  // the test talks to the board itself: the monitor's pump stays off the link
    SimScope sim(form);
    EXPECT_EQ(sim.board.Inspect().state, SimState::UserBlank);
    sim.board.LoadFlash(Bytes(10, 0x22));
    EXPECT_EQ(sim.board.Inspect().state, SimState::UserProgram);
    SetBaudRate(DeviceHandle, 38400);
    EXPECT_EQ(Text(Exchange(form, {'o', 'k'}, 2)), "ok");
    // At the wrong rate the echo is garbled both ways.
    SetBaudRate(DeviceHandle, 19200);
    Bytes echo = Exchange(form, {'o'}, 1);
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_NE(echo[0], 'o');
}
}  // namespace
