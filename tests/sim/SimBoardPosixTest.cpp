// SPDX-License-Identifier: GPL-2.0-or-later
// What the board does through the Linux host: its default flash file in the
// XDG cache folder, and the timer descriptor that wakes a host on real time.
#include "RealTimeWakeups.h"
#include "sim/SimOptions.h"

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
    ExpectOneWakeUpPerBoardEvent([](LinkHandle h) {
        pollfd p{LinkEventFd(h), POLLIN, 0};
        return ::poll(&p, 1, 500) > 0;
    });
}

}  // namespace
