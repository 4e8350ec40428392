// SPDX-License-Identifier: GPL-2.0-or-later
#include "Bench.h"

#include "bootmode/ResetLines.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

struct LineCase {
    const char* name;
    void (*op)(FormCore&);
    Calls expected;  // line operations with the ticks of the wait between them
    bool dtrAfter, rtsAfter;
    uint8_t busyAfter;  // LinkBusy afterwards when it was set before
};

void Restart(FormCore& form) { ResetTarget(form); }

const LineCase kLineCases[] = {
    {"EnterBootMode", EnterBootMode, {"ClearDtr", "ClearRts", "tick", "SetDtr", "ClearRts"}, true, false, 1},
    {"ResetTarget", Restart, {"SetRts", "SetDtr", "tick", "tick", "ClearDtr"}, false, true, 0},
};

TEST(ResetLines, FixedSequenceFromEveryStartingState) {
    for (const LineCase& c : kLineCases) {
        for (int start = 0; start < 4; ++start) {
            Bench b;
            b.dev->dtr = start & 1;
            b.dev->rts = start & 2;
            b.form.LinkBusy = 1;
            c.op(b.form);
            EXPECT_EQ(b.Log(), c.expected) << c.name << " from " << start;
            EXPECT_EQ(b.dev->dtr, c.dtrAfter) << c.name;
            EXPECT_EQ(b.dev->rts, c.rtsAfter) << c.name;
            EXPECT_EQ(b.form.LinkBusy, c.busyAfter) << c.name;
            EXPECT_EQ(b.form.WaitTicks, 0) << c.name;
            EXPECT_TRUE(b.form.statuses.empty()) << c.name;
            EXPECT_EQ(b.form.beeps, 0) << c.name;
        }
    }
}

TEST(ResetLines, FailingLineOperationsStillTakeTheWholeSequence) {
    for (const LineCase& c : kLineCases) {
        Bench b;
        b.dev->failStatus = LINK_IO_ERROR;
        LastStatus = 0;
        c.op(b.form);
        EXPECT_EQ(b.Log(), c.expected) << c.name;
        EXPECT_EQ(LastStatus, 0u) << c.name;
        EXPECT_TRUE(b.form.statuses.empty()) << c.name;
    }
}

// The sequences for other wirings: which line each step drives, and the
// waits of a longer restart.
TEST(ResetLines, OtherWiringsDriveTheirOwnLines) {
    struct Case {
        const char* lines;
        uint32_t resetMs;
        Calls boot, reset;
    };
    const Case cases[] = {
        {"reset=dtr,mode=rts",
         0,
         {"ClearDtr", "ClearRts", "tick", "SetDtr", "ClearRts"},
         {"SetRts", "SetDtr", "tick", "tick", "ClearDtr"}},
        {"reset=rts,mode=dtr",
         0,
         {"ClearRts", "ClearDtr", "tick", "SetRts", "ClearDtr"},
         {"SetDtr", "SetRts", "tick", "tick", "ClearRts"}},
        {"reset=!dtr",
         0,
         {"SetDtr", "ClearRts", "tick", "ClearDtr", "ClearRts"},
         {"SetRts", "ClearDtr", "tick", "tick", "SetDtr"}},
        {"mode=!rts",
         0,
         {"ClearDtr", "SetRts", "tick", "SetDtr", "SetRts"},
         {"ClearRts", "SetDtr", "tick", "tick", "ClearDtr"}},
        {"mode=!dtr,reset=!rts",
         0,
         {"SetRts", "SetDtr", "tick", "ClearRts", "SetDtr"},
         {"ClearDtr", "ClearRts", "tick", "tick", "SetRts"}},
        // 250 ms: three ticks and one more, as the first may come at once;
        // the restart into boot mode then lets the board settle as long.
        {"reset=dtr,mode=rts",
         250,
         {"ClearDtr", "ClearRts", "tick", "tick", "tick", "tick", "SetDtr", "ClearRts", "tick", "tick", "tick", "tick"},
         {"SetRts", "SetDtr", "tick", "tick", "tick", "tick", "ClearDtr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " " + std::to_string(c.resetMs) + " ms");
        LineWiring wiring;
        std::string error;
        ASSERT_TRUE(ParseLineWiring(c.lines, &wiring, &error)) << error;
        wiring.resetMs = c.resetMs;
        for (auto [op, expected] : {std::pair<void (*)(FormCore&), const Calls*>{EnterBootMode, &c.boot},
                                    std::pair<void (*)(FormCore&), const Calls*>{Restart, &c.reset}}) {
            Bench b;
            b.form.Wiring = wiring;
            op(b.form);
            EXPECT_EQ(b.Log(), *expected);
        }
    }
}

TEST(ResetLines, WaitsEndAtTheirTick) {
    // A 1-tick wait started just before a tick ends with it; a 2-tick wait
    // always lasts more than one full period.
    struct Case {
        void (*op)(FormCore&);
        int64_t start, end;
    };
    for (Case c : {Case{EnterBootMode, 99999, 100000}, Case{Restart, 0, 200000}, Case{Restart, 1, 200000}}) {
        Bench b;
        b.form.clock.now = c.start;
        c.op(b.form);
        EXPECT_EQ(b.form.clock.now, c.end) << c.start;
    }
}

}  // namespace
