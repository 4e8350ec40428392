// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/LineWiring.h"

#include <gtest/gtest.h>

namespace {

// Text comes back normalized with reset first and mode second. A side left out takes the other of
// dtr and rts, uninverted: reset=!dtr gets mode=rts, and mode=!dtr gets reset=rts. Parsing the
// normalized text yields an equal wiring.
TEST(LineWiring, ReadsEveryFormAndReadsBackItsText) {
    struct Case {
        const char* text;
        const char* wiring;  // as LineWiringText gives it back
    };
    const Case cases[] = {
        {"reset=dtr,mode=rts", "reset=dtr,mode=rts"},
        {"mode=rts,reset=dtr", "reset=dtr,mode=rts"},
        {"reset=rts,mode=dtr", "reset=rts,mode=dtr"},
        {"reset=!dtr", "reset=!dtr,mode=rts"},
        {"reset=rts", "reset=rts,mode=dtr"},
        {"mode=!dtr", "reset=rts,mode=!dtr"},
        {"reset=!rts,mode=!dtr", "reset=!rts,mode=!dtr"},
    };
    for (const Case& c : cases) {
        LineWiring w;
        std::string error;
        ASSERT_TRUE(ParseLineWiring(c.text, &w, &error)) << c.text << ": " << error;
        EXPECT_EQ(LineWiringText(w), c.wiring) << c.text;
        LineWiring again;
        ASSERT_TRUE(ParseLineWiring(LineWiringText(w), &again, &error));
        EXPECT_EQ(again, w) << c.text;
    }
    EXPECT_EQ(LineWiringText(LineWiring{}), "reset=dtr,mode=rts");
}

// The wiring starts at a non-default value, so a parse that wrote part of it before failing would
// show up. A trailing comma gives an empty piece, line names are lowercase only, and reset and
// mode may not share a line even when one is inverted.
TEST(LineWiring, RefusesWithAReasonAndKeepsTheWiring) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "'' is not reset=LINE or mode=LINE"},
        {"reset=dtr,", "'' is not reset=LINE or mode=LINE"},
        {"power=dtr", "'power=dtr' is not reset=LINE or mode=LINE"},
        {"reset", "'reset' is not reset=LINE or mode=LINE"},
        {"reset=cts", "'cts' is not a line: dtr, rts, !dtr or !rts"},
        {"reset=DTR", "'DTR' is not a line: dtr, rts, !dtr or !rts"},
        {"reset=!!dtr", "'!!dtr' is not a line: dtr, rts, !dtr or !rts"},
        {"reset=dtr,reset=rts", "reset is given twice"},
        {"reset=dtr,mode=!dtr", "reset and mode cannot share one line"},
    };
    for (const Case& c : cases) {
        LineWiring w;
        w.reset = ModemLine::Rts;
        w.mode = ModemLine::Dtr;
        const LineWiring before = w;
        std::string error;
        EXPECT_FALSE(ParseLineWiring(c.text, &w, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(w, before) << c.text;
    }
}

// These cases match ceil(ms / 100) + 1: 1 and 100 ms give 2, 101 gives 3, 250 gives 4 and 10000
// gives 101. The added tick covers a wait that starts just before a tick.
TEST(LineWiring, MillisecondsBecomeTicksThatLastAtLeastAsLong) {
    for (auto [ms, ticks] : {std::pair<uint32_t, int32_t>{1, 2}, {100, 2}, {101, 3}, {250, 4}, {10000, 101}})
        EXPECT_EQ(TicksForMs(ms), ticks) << ms;
}

}  // namespace
