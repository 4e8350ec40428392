// SPDX-License-Identifier: GPL-2.0-or-later
#include "ConnectCalls.h"
#include "session/Connection.h"
#include "support/FakeLink.h"
#include "support/TempDir.h"
#include "support/TestForm.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test starts with an empty bin folder, a configuration folder path that does not exist yet,
// and a fake link listing converter FT6A2B3C.
struct ConnectionTest : ::testing::Test {
    TempDir dir;
    FakeLinkScope link;
    TestForm form;
    SettingsPlaces places;

    void SetUp() override {
        places.executableDir = dir.MakeDir("bin");
        places.configDir = dir.Sub("config/h8sxwriter");  // not there yet
        link.provider->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
    }
    // The fake's record of driver calls, in the order they were made.
    std::vector<std::string>& Calls() { return link.provider->log.calls; }
    // form.Settings holds the three bytes taken from the settings file.
    std::string Settings() const { return std::string(reinterpret_cast<const char*>(form.Settings), 3); }
    // The settings a further start of the program reads, with the same places.
    std::string SettingsOfALaterStart() const {
        // A new form and fake link but the same places, so only what the earlier start left on
        // disk carries over.
        TestForm later;
        FakeLinkScope l;
        l.provider->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
        FormShow(later, places);
        return std::string(reinterpret_cast<const char*>(later.Settings), 3);
    }
};

// With no settings file: "113" is written beside the executable, and the configuration folder is
// not made. The connection makes exactly the shared call sequence and ends with an open handle,
// status 0 and no beep.
TEST_F(ConnectionTest, FirstStartCreates113AndConnectsAsWhenRead) {
    FormShow(form, places);
    EXPECT_EQ(dir.Read("bin/vkp1622.par"), "113");
    EXPECT_FALSE(dir.Exists("config"));
    EXPECT_EQ(Settings(), "113");
    EXPECT_EQ(Calls(), kConnectCalls);
    EXPECT_EQ(form.serialShown, "FT6A2B3C");
    EXPECT_EQ(form.statuses,
              (std::vector<std::string>{"Serial Number Read Success!", "USB Serial Number Open Success!"}));
    EXPECT_NE(DeviceHandle, nullptr);
    EXPECT_EQ(LastStatus, 0u);
    EXPECT_EQ(form.beeps, 0);
}

TEST_F(ConnectionTest, TheBackendsRemarkAboutAnOpenedConverterGoesToStandardError) {
    // An empty notice prints nothing; a non-empty one is printed once, with the "h8sxwriter: "
    // prefix and a newline.
    for (const std::string notice : {"", "COM3: the converter's latency timer is 16 ms"}) {
        TestForm f;
        FakeLinkScope l;
        l.provider->entries = {{"FT6A2B3C", "COM3"}};
        l.provider->notice = notice;
        testing::internal::CaptureStderr();
        FormShow(f, places);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), notice.empty() ? "" : "h8sxwriter: " + notice + "\n");
        EXPECT_EQ(f.statuses.back(), "USB Serial Number Open Success!");
    }
}

TEST_F(ConnectionTest, SecondStartListsOpensThenSetsUpTheLinkInOrder) {
    FormShow(form, places);
    TestForm second;
    FakeLinkScope again;
    again.provider->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
    FormShow(second, places);
    EXPECT_EQ(again.provider->log.calls, kConnectCalls);
    EXPECT_EQ(dir.Read("bin/vkp1622.par"), "113");
    EXPECT_EQ(second.LastStatusText(), "USB Serial Number Open Success!");
}

// Shorter content is padded with 0xFF bytes and longer content is cut after three, e.g. "7" gives
// "7\xFF\xFF" and "123456789" gives "123". The file is never changed and the connection is the
// same whatever the bytes are.
TEST_F(ConnectionTest, AnyContentConnectsAndOnlyThreeBytesAreRead) {
    struct Case {
        std::string content;
        std::string settings;
    };
    const Case cases[] = {
        {"", "\xFF\xFF\xFF"},
        {"7", "7\xFF\xFF"},
        {"ab", "ab\xFF"},
        {"xyz", "xyz"},
        {std::string("\0\n\r", 3), std::string("\0\n\r", 3)},
        {"123456789", "123"},
    };
    for (const Case& c : cases) {
        TestForm f;
        FakeLinkScope l;
        l.provider->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
        dir.Write("bin/vkp1622.par", c.content);
        FormShow(f, places);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Settings), 3), c.settings) << c.content;
        EXPECT_EQ(dir.Read("bin/vkp1622.par"), c.content) << "the file is never rewritten";
        EXPECT_EQ(l.provider->log.calls, kConnectCalls) << c.content;
    }
}

// The listed number is opened cut to eight characters: "FTABCDEFGH" is opened as "FTABCDEF", and
// "FT12" stays as it is. The field still shows the number whole.
TEST_F(ConnectionTest, OpenUsesTheFirstEightCharactersOfTheListedNumber) {
    struct Case {
        std::string listed;
        std::string opened;
    };
    for (const Case& c : {Case{"FTABCDEFGH", "FTABCDEF"}, Case{"FTABCDEF", "FTABCDEF"}, Case{"FT12", "FT12"}}) {
        TestForm f;
        FakeLinkScope l;
        l.provider->entries = {{c.listed, "/dev/ttyUSB0"}};
        FormShow(f, places);
        EXPECT_EQ(f.serialShown, c.listed) << "the field shows the number whole";
        ASSERT_GE(l.provider->log.calls.size(), 2u);
        EXPECT_EQ(l.provider->log.calls[1], "OpenBySerialNumber " + c.opened);
        EXPECT_EQ(f.SerialNumber, c.opened);
        EXPECT_EQ(f.LastStatusText(), "USB Serial Number Open Success!");
    }
}

// With two converters listed, only the first is opened and shown.
TEST_F(ConnectionTest, OnlyTheFirstListedConverterIsOpened) {
    link.provider->entries = {{"FTFIRST1", "/dev/ttyUSB0"}, {"FTSECOND", "/dev/ttyUSB1"}};
    FormShow(form, places);
    EXPECT_EQ(Calls()[1], "OpenBySerialNumber FTFIRST1");
    EXPECT_EQ(form.serialShown, "FTFIRST1");
}

// With nothing listed, the open is still tried with an empty number. Both failures are reported,
// with one beep although sound is off; "xxxx" is shown and no handle is left.
TEST_F(ConnectionTest, NoConverterReportsTheFailedOpenWithOneBeepEvenWithoutSound) {
    link.provider->entries.clear();
    form.sound = false;
    FormShow(form, places);
    EXPECT_EQ(form.statuses,
              (std::vector<std::string>{"Read failed ! Can't See FTDI IC", "USB Serial Number Open failed !"}));
    EXPECT_EQ(form.beeps, 1);
    EXPECT_EQ(form.serialShown, "xxxx");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ListSerialNumber", "OpenBySerialNumber "}));
    EXPECT_EQ(DeviceHandle, nullptr);
    EXPECT_NE(LastStatus, 0u);
}

// The list succeeds but the open fails, so only the second status is a failure, again with one
// beep.
TEST_F(ConnectionTest, ListedButUnopenableConverterStillGetsTheFailedOpen) {
    link.provider->entries = {{"", "/dev/ttyUSB0"}};  // the fake opens no empty number
    FormShow(form, places);
    EXPECT_EQ(form.statuses,
              (std::vector<std::string>{"Serial Number Read Success!", "USB Serial Number Open failed !"}));
    EXPECT_EQ(form.beeps, 1);
}

// The executable's folder is missing, so "113" is written in config/h8sxwriter, with its parents
// made as needed. A later start then reads that file.
TEST_F(ConnectionTest, FallsBackToTheUserConfigurationFolder) {
    places.executableDir = dir.Sub("no/such/bin");  // neither readable nor creatable
    FormShow(form, places);
    EXPECT_EQ(dir.Read("config/h8sxwriter/vkp1622.par"), "113");
    EXPECT_EQ(Calls(), kConnectCalls);

    // A later start reads the file made there.
    dir.Write("config/h8sxwriter/vkp1622.par", "abc");
    EXPECT_EQ(SettingsOfALaterStart(), "abc");
}

// The wiring kept beside the settings file, wherever that is.
TEST_F(ConnectionTest, TheOptionsFileBesideTheSettingsFileGivesTheWiring) {
    dir.Write("bin/h8sxwriter.options", "lines=reset=rts,mode=dtr\nreset-ms=300\n");
    FormShow(form, places);
    EXPECT_EQ(LineWiringText(form.Wiring), "reset=rts,mode=dtr");
    EXPECT_EQ(form.Wiring.resetMs, 300u);
    EXPECT_EQ(Calls(), kConnectCalls);

    // Beside the settings file in the configuration folder, not elsewhere.
    TestForm other;
    places.executableDir = dir.Sub("no/such/bin");
    dir.MakeDir("config/h8sxwriter");
    dir.Write("config/h8sxwriter/h8sxwriter.options", "lines=reset=!dtr\n");
    FormShow(other, places);
    // Without a mode entry the wiring falls back to mode=rts, and a missing reset-ms reads as 0.
    EXPECT_EQ(LineWiringText(other.Wiring), "reset=!dtr,mode=rts");
    EXPECT_EQ(other.Wiring.resetMs, 0u);
}

// A directory with the settings file's name is passed over like a missing file, and the
// configuration folder is used.
TEST_F(ConnectionTest, ADirectoryDoesNotServeAsTheSettingsFile) {
    dir.MakeDir("bin/vkp1622.par");
    FormShow(form, places);
    EXPECT_EQ(Settings(), "113");
    EXPECT_EQ(dir.Read("config/h8sxwriter/vkp1622.par"), "113") << "the file beside the executable is not used";
    EXPECT_EQ(Calls(), kConnectCalls);
}

// With a file in both places, the one beside the executable is read.
TEST_F(ConnectionTest, TheFileNextToTheExecutableWins) {
    dir.MakeDir("config/h8sxwriter");
    dir.Write("config/h8sxwriter/vkp1622.par", "cfg");
    dir.Write("bin/vkp1622.par", "exe");
    FormShow(form, places);
    EXPECT_EQ(Settings(), "exe");
}

TEST_F(ConnectionTest, ASystemProgramDirectoryIsReadButNeverWritten) {
    // Installed in /usr/bin and run as root: no file is made there.
    places.executableDirIsSystem = true;
    FormShow(form, places);
    EXPECT_FALSE(dir.Exists("bin/vkp1622.par"));
    EXPECT_EQ(dir.Read("config/h8sxwriter/vkp1622.par"), "113");
    EXPECT_EQ(Calls(), kConnectCalls);

    // A file an administrator put there is still the one read.
    dir.Write("bin/vkp1622.par", "sys");
    EXPECT_EQ(SettingsOfALaterStart(), "sys");
}

// Only the listed system folders match, with or without a trailing slash; subfolders of them,
// /usr, the root and an empty path do not.
TEST(SettingsPlacesTest, SystemProgramDirectories) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin", "/usr/bin/"})
        EXPECT_TRUE(IsSystemProgramDir(dir)) << dir;
    for (const char* dir : {"/opt/h8sxwriter/bin", "/home/me/h8sxwriter/build", "/usr/bin/x", "/usr", "", "/"})
        EXPECT_FALSE(IsSystemProgramDir(dir)) << dir;
}

// The executable's folder is missing, and a regular file stands where the configuration folder's
// parent would be. Start-up reports one status and makes no driver call, the settings stay three
// zero bytes, and there is no beep.
TEST_F(ConnectionTest, NeitherPlaceUsableMeansNoDataFileAndNoDriverCall) {
    places.executableDir = dir.Sub("no/such/bin");
    dir.Write("blocker", "a file where the folder would go");
    places.configDir = dir.Sub("blocker/h8sxwriter");
    FormShow(form, places);
    EXPECT_EQ(form.statuses, (std::vector<std::string>{"can't find data_file"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Settings(), std::string(3, '\0'));
    EXPECT_EQ(form.serialShown, "xxxx");
    EXPECT_EQ(form.beeps, 0);
}

// The probe notes LinkBusy each time List is called. Outcome 0 finds a converter, 1 finds none,
// and 2 has no usable settings place. After each, LinkBusy and MonitorRateSet must both be clear.
TEST_F(ConnectionTest, LinkBusyHeldDuringTheRunAndBothFlagsClearAfterEveryOutcome) {
    struct BusyProbe : FakeProvider {
        TestForm* form = nullptr;
        std::vector<int> seen;
        std::vector<Entry> List() override {
            seen.push_back(form->LinkBusy);
            return FakeProvider::List();
        }
    };
    for (int outcome = 0; outcome < 3; ++outcome) {
        TestForm f;
        f.LinkBusy = 0;
        f.MonitorRateSet = 1;
        auto probe = std::make_unique<BusyProbe>();
        probe->form = &f;
        if (outcome == 0) probe->entries = {{"FT6A2B3C", "/dev/ttyUSB0"}};
        BusyProbe* p = probe.get();
        // The provider is handed over; p is kept only to read seen within this round.
        SetLinkProvider(std::move(probe));
        SettingsPlaces where = places;
        // A missing executable folder and an empty configuration path: start-up never reaches
        // List.
        if (outcome == 2) where = {dir.Sub("missing"), ""};
        FormShow(f, where);
        EXPECT_EQ(f.LinkBusy, 0) << outcome;
        EXPECT_EQ(f.MonitorRateSet, 0) << outcome;
        if (outcome < 2) {
            // List ran exactly once, while LinkBusy was set.
            EXPECT_EQ(p->seen, std::vector<int>{1}) << outcome;
        }
        // The global handle is cleared so the next round starts with no open converter.
        DeviceHandle = nullptr;
    }
}

}  // namespace
