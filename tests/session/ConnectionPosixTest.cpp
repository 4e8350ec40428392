// SPDX-License-Identifier: GPL-2.0-or-later
// The settings files of the Linux host: a FIFO or a link to a device in the
// settings file's place, and the XDG configuration folder.
#include "ConnectCalls.h"
#include "session/Connection.h"
#include "support/FakeLink.h"
#include "support/TempDir.h"
#include "support/TestForm.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>

namespace {

// Each case puts something other than a regular file at the settings file's name beside the
// executable. Start-up must pass it over, write "113" in the configuration folder and connect as
// usual.
TEST(SettingsFile, OnlyARegularFileServesAsTheSettingsFile) {
    // A FIFO would hold a blocking open until a writer came: SIGALRM ends
    // the test instead of letting it hang.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        TempDir d;
        SettingsPlaces p;
        p.executableDir = d.MakeDir("bin");
        p.configDir = d.Sub("config");
        c.make(d.Sub("bin/vkp1622.par"));
        TestForm f;
        FakeLinkScope l;
        l.provider->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
        // If FormShow blocks on the FIFO, SIGALRM's default action ends the process after five
        // seconds; alarm(0) cancels the alarm once the call returns.
        alarm(5);
        FormShow(f, p);
        alarm(0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Settings), 3), "113") << c.what;
        // Here configDir is "config" itself, so the file is made directly in it.
        EXPECT_EQ(d.Read("config/vkp1622.par"), "113") << c.what << ": the file beside the executable is not used";
        EXPECT_EQ(l.provider->log.calls, kConnectCalls) << c.what;
    }
}

// An absolute XDG_CONFIG_HOME gets "h8sxwriter" appended. A relative, empty or unset one falls
// back to HOME/.config/h8sxwriter. The environment is put back at the end.
TEST(SettingsPlacesTest, ConfigFolderFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/tester", 1);

    struct Case {
        const char* xdg;
        std::string expected;
    };
    for (Case c : {Case{"/xdg/conf", "/xdg/conf/h8sxwriter"}, Case{"relative/conf", "/home/tester/.config/h8sxwriter"},
                   Case{"", "/home/tester/.config/h8sxwriter"}, Case{nullptr, "/home/tester/.config/h8sxwriter"}}) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(DefaultSettingsPlaces().configDir, c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    EXPECT_FALSE(DefaultSettingsPlaces().executableDir.empty());

    if (oldXdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
