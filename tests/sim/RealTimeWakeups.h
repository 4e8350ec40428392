// SPDX-License-Identifier: GPL-2.0-or-later
// The board on real time behind a host that sleeps on the link's waitable,
// for the platform's own wait (a descriptor on Linux, an event object on
// Windows).
//
// ExpectOneWakeUpPerBoardEvent(waitReady): opens the board, restarts it into
// its program and collects the banner, each time waiting with `waitReady`
// (the platform's wait on the link's waitable, at most 500 ms; true when
// the link woke it). The banner must come after the 20 ms start-up, with
// one wake-up per event of the board (start-up, then each banner byte): no
// spinning.
#pragma once

#include "SimHost.h"
#include "sim/SimProvider.h"
#include "sim/UserProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

inline void ExpectOneWakeUpPerBoardEvent(const std::function<bool(LinkHandle)>& waitReady) {
    RealClock clock;
    SimOptions options;
    options.startupMicros = 20000;
    auto owned = std::make_unique<SimProvider>(options, clock, true);
    SimProvider& provider = *owned;
    SetLinkProvider(std::move(owned));
    LinkHandle h = nullptr;
    ASSERT_EQ(OpenBySerialNumber("SIM1622A", OPEN_BY_SERIAL_NUMBER, &h), LINK_OK);
    provider.Board().LoadFlash(Bytes(128, 0x01));
    SetBaudRate(h, 38400);
    EXPECT_EQ(LinkNextDue(h), -1);

    SetRts(h);
    SetDtr(h);  // restart into the user program: banner after 20 ms
    const int64_t start = clock.NowMicros();
    std::string got;
    int wakeups = 0;
    while (got.find('\n') == std::string::npos && clock.NowMicros() - start < 2000000) {
        if (!waitReady(h)) continue;
        ++wakeups;
        LinkService(h);
        uint32_t rx = 0, tx = 0, ev = 0;
        GetStatus(h, &rx, &tx, &ev);
        char buf[256];
        uint32_t n = 0;
        ReadBytes(h, buf, rx, &n);
        got.append(buf, n);
    }
    EXPECT_EQ(got, UserProgramBanner({128, 128}));
    EXPECT_GE(clock.NowMicros() - start, 20000);
    EXPECT_LE(wakeups, 1 + static_cast<int>(got.size()) + 2);
    SetLinkProvider(nullptr);
}
