// SPDX-License-Identifier: GPL-2.0-or-later
// What the board does through the Linux host: its default flash file in the
// XDG cache folder, and the timer descriptor that wakes a host on real time.
#include "SimHost.h"
#include "sim/SimOptions.h"
#include "sim/SimProvider.h"
#include "sim/UserProgram.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SimOptionsText, DefaultFlashFileLivesInTheCacheFolder) {
    struct Case {
        const char* cache;  // XDG_CACHE_HOME; nullptr: unset
        const char* path;
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string cache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    const bool hadCache = std::getenv("XDG_CACHE_HOME") != nullptr;
    ::setenv("HOME", "/home/u", 1);
    for (const Case& c : std::vector<Case>{
             {"/var/cache/u", "/var/cache/u/h8sxwriter/simflash.bin"},
             {nullptr, "/home/u/.cache/h8sxwriter/simflash.bin"},
             {"", "/home/u/.cache/h8sxwriter/simflash.bin"},
             {"relative/cache", "/home/u/.cache/h8sxwriter/simflash.bin"},
         }) {
        if (c.cache)
            ::setenv("XDG_CACHE_HOME", c.cache, 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(DefaultSimFlashPath(), c.path) << (c.cache ? c.cache : "(unset)");
    }
    ::setenv("HOME", home.c_str(), 1);
    if (hadCache)
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST(SimRealTime, TimerDescriptorWakesForTheBoardsEvents) {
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
    const int fd = LinkEventFd(h);
    ASSERT_GE(fd, 0);

    SetRts(h);
    SetDtr(h);  // restart into the user program: banner after 20 ms
    const int64_t start = clock.NowMicros();
    std::string got;
    int wakeups = 0;
    while (got.find('\n') == std::string::npos && clock.NowMicros() - start < 2000000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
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
    // One wake-up per event (start-up, then each banner byte), no spinning.
    EXPECT_LE(wakeups, 1 + static_cast<int>(got.size()) + 2);
    SetLinkProvider(nullptr);
}

}  // namespace
