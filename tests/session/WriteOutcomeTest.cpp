// SPDX-License-Identifier: GPL-2.0-or-later
// The outcome of whole writes on the simulated board: what each way of ending
// returns, with the stage and the message the status line showed.
#include "core/BoardState.h"
#include "image/SRecordText.h"
#include "session/Session.h"
#include "support/SimScope.h"
#include "support/TestForm.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

SimOptions Faulty(void (*fault)(SimOptions&)) {
    SimOptions o;
    if (fault) fault(o);
    return o;
}

TEST(WriteOutcome, EachWayOfEndingHasItsOutcome) {
    const std::string good = Lines({Record('1', 0, Counting(200)), Record('1', 200, Counting(100)), Record('9', 0)});
    const std::string refused = Lines({Record('1', 0, Counting(16), 1), Record('9', 0)});
    struct Case {
        const char* name;
        void (*fault)(SimOptions&);
        std::optional<std::string> file;  // nullopt: the file choice is cancelled
        WriteResult result;
        WriteStage stage;
        std::string message;
    };
    const Case cases[] = {
        {"good", nullptr, good, WriteResult::Done, WriteStage::None, ""},
        {"silent", [](SimOptions& o) { o.silent = true; }, good, WriteResult::TargetFailed, WriteStage::BitRateSync,
         "cpu not answer 1"},
        {"no 0xE6", [](SimOptions& o) { o.noE6 = true; }, good, WriteResult::TargetFailed, WriteStage::BitRateConfirm,
         "cpu not answer 2"},
        {"other chip", [](SimOptions& o) { o.productName = "H8/3048F"; }, good, WriteResult::TargetFailed,
         WriteStage::DeviceInquiry, "not H8SX1622"},
        {"erase", [](SimOptions& o) { o.errorCommand = 0x40; }, good, WriteResult::TargetFailed, WriteStage::Erase,
         "Erase err 11"},
        {"block 2", [](SimOptions& o) { o.noReplyBlock = 2; }, good, WriteResult::TargetFailed, WriteStage::Programming,
         "time out err1"},
        {"end", [](SimOptions& o) { o.errorCommand = kSimEndCommand; }, good, WriteResult::TargetFailed,
         WriteStage::EndProgramming, "write err"},
        {"cancel", nullptr, std::nullopt, WriteResult::Cancelled, WriteStage::None, ""},
        {"refused", nullptr, refused, WriteResult::FileRefused, WriteStage::None, "file checksum err line 1"},
        {"unopenable", nullptr, std::string(), WriteResult::FileRefused, WriteStage::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form;
        SimScope sim(form, Faulty(c.fault));
        std::optional<TempFile> file;
        if (c.file && !c.file->empty()) {
            file.emplace(*c.file);
            form.fileChoice = file->Path();
        } else if (c.file) {
            form.fileChoice = "/nonexistent/dir/firmware.mot";
        }
        const WriteOutcome outcome = Button1Click(form);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.stage, c.stage);
        EXPECT_EQ(outcome.message, c.message);
        if (!c.message.empty()) {
            EXPECT_EQ(form.LastStatusText(), c.message);
        }
        EXPECT_EQ(form.LinkBusy, 0);
        EXPECT_EQ(form.TargetOperations, 0);
    }
}

// The board's state after a write is what it holds and runs, however the
// write ended: a lost link at the final restart restarted nothing, and a
// first block without reply left an erased flash, not a partial image.
TEST(WriteOutcome, BoardStateIsWhatTheBoardHolds) {
    const TempFile file(Lines({Record('1', 0, Counting(200)), Record('1', 200, Counting(100)), Record('9', 0)}));
    // The driver calls of a whole good write: the final restart's three line
    // changes are its last.
    uint64_t allCalls = 0;
    {
        TestForm form;
        SimScope sim(form);
        form.fileChoice = file.Path();
        const uint64_t before = sim.board.Inspect().driverCalls;
        ASSERT_TRUE(Button1Click(form).Done());
        allCalls = sim.board.Inspect().driverCalls - before;
    }
    struct Case {
        const char* name;
        int64_t unplugAfter;  // -1: never
        uint32_t noReplyBlock;
        WriteResult result;
        BoardState board;
        bool linkLost;
    };
    const Case cases[] = {
        {"good", -1, 0, WriteResult::Done, BoardState::RunningNewProgram, false},
        {"unplugged at the restart", static_cast<int64_t>(allCalls) - 3, 0, WriteResult::Done, BoardState::Unknown,
         true},
        {"unplugged in the last block", static_cast<int64_t>(allCalls) - 12, 0, WriteResult::TargetFailed,
         BoardState::BootModePartial, true},
        {"no reply to the first block", -1, 1, WriteResult::TargetFailed, BoardState::RestartedErased, false},
        {"no reply to the second block", -1, 2, WriteResult::TargetFailed, BoardState::RestartedPartial, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form;
        SimOptions options;
        options.unplugAfter = c.unplugAfter;
        options.noReplyBlock = c.noReplyBlock;
        SimScope sim(form, options);
        form.fileChoice = file.Path();
        const WriteOutcome outcome = Button1Click(form);
        EXPECT_EQ(outcome.result, c.result) << outcome.message;
        EXPECT_EQ(outcome.linkLost, c.linkLost);
        EXPECT_EQ(BoardStateAfter(outcome), c.board) << BoardStateName(BoardStateAfter(outcome));
        EXPECT_EQ(sim.board.Inspect().log.userRestarts, c.linkLost ? 2 : 3) << "the final restart";
    }
}

TEST(WriteOutcome, AClickInsideARunningWriteOrRestartIsBusy) {
    TestForm form;
    SimScope sim(form);
    std::optional<WriteOutcome> nested;
    // 50 ms in: inside the first restart's wait, where LinkBusy is still clear.
    form.At(50000, [&] { nested = Button1Click(form); });
    Button1Click(form);
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->result, WriteResult::Busy);
}

}  // namespace
