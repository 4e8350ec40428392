// SPDX-License-Identifier: GPL-2.0-or-later
// The board on real time through the Windows host: the waitable timer
// behind the link's event object wakes the host for each of the board's
// events.
#include "RealTimeWakeups.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(SimRealTime, TimerObjectWakesForTheBoardsEvents) {
    ExpectOneWakeUpPerBoardEvent([](LinkHandle h) {
        return WaitForSingleObject(static_cast<HANDLE>(LinkEventHandle(h)), 500) == WAIT_OBJECT_0;
    });
}

}  // namespace
