// SPDX-License-Identifier: GPL-2.0-or-later
// What both windows do through the host interface (FormCore), the Qt one in
// app/ and the Win32 one in winapp/, as one set of tests run against each.
// A window driver adapts a front end to the tests:
//
//   void Create(const std::string& settingsDir);  // Form1 and Form2, not shown
//   FormCore& Form();
//   void Show();                          // the main window's first show
//   void RunFor(int ms);                  // the application's loop, for ms
//   void After(int ms, std::function<void()> action);  // from the loop
//   void RequestClose();                  // the user closes the main window
//   bool MainWindowOpen();
//   std::string Status();                 // the status line, UTF-8
//   std::string SerialField();
//   void SetSound(bool ticked);           // through the check box
//   int ProgressMaximum();
//   void ClickFwrite();                   // a click on FWRITE (returns when the write does)
//   void ClickView();
//   bool MonitorShown();
//   void CloseMonitor();
//   void ClickMonitorButton(int n);       // Button1 … Button43 of Form2
//   void SetSmallLetter(bool ticked);
//   std::string MonitorText();            // Memo1, lines joined by "\n"
//
// The link is the recording fake; the settings file goes to a temporary
// folder. The main window runs on the real clock, so the waits here are
// bounded by generous limits, never slept.
#pragma once

#include "core/FormCore.h"
#include "link/Driver.h"
#include "support/FakeLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

template <typename Driver>
class WindowContract : public ::testing::Test {
protected:
    void SetUp() override { driver.Create(settingsDir); }

    // Milliseconds of the real clock since `start`.
    static long Since(std::chrono::steady_clock::time_point start) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    std::string SettingsFile() const {
        std::ifstream in(settingsDir + "/vkp1622.par", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Runs the loop until `done` or `ms` have passed.
    template <typename Done>
    bool RunUntil(Done done, int ms) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && Since(start) < ms) driver.RunFor(10);
        return done();
    }
    std::string Written() const {
        std::string all;
        if (FakeDevice* device = link.provider->Device())
            for (const auto& write : device->writes) all.append(write.begin(), write.end());
        return all;
    }

    FakeLinkScope link;  // before the driver: the windows go first
    typename Driver::TempFolder folder;
    std::string settingsDir = folder.path;
    Driver driver;
};

TYPED_TEST_SUITE_P(WindowContract);

TYPED_TEST_P(WindowContract, TheFirstShowConnectsBeforeAnyTickAndFillsTheFields) {
    auto& d = this->driver;
    this->link.provider->entries = {{"FTQ1W2E3R4", "/dev/ttyUSB0"}};
    EXPECT_EQ(d.Status(), std::string(36, ' '));
    EXPECT_EQ(d.SerialField(), "xxxx");
    EXPECT_EQ(d.ProgressMaximum(), 200);
    EXPECT_EQ(d.Form().ProgressPosition(), 0);
    EXPECT_TRUE(d.Form().SoundTicked());

    d.Show();  // nothing of the loop has run yet
    EXPECT_EQ(d.Status(), "USB Serial Number Open Success!");
    EXPECT_EQ(d.SerialField(), "FTQ1W2E3R4");
    EXPECT_EQ(this->SettingsFile(), "113");
    d.RunFor(50);
    d.Show();
    EXPECT_EQ(this->link.provider->log.calls.size(), 6u) << "the connection runs on the first show only";
}

TYPED_TEST_P(WindowContract, StatusProgressAndSoundGoThroughTheControls) {
    auto& d = this->driver;
    FormCore& form = d.Form();
    const std::string longer = "a status message longer than the status line is wide";
    form.ShowStatus(longer);
    EXPECT_EQ(d.Status(), longer);

    form.SetProgressMaximum(50);
    EXPECT_EQ(d.ProgressMaximum(), 50);
    form.SetProgressPosition(20);
    EXPECT_EQ(form.ProgressPosition(), 20);
    form.SetProgressPosition(51);  // outside the range: the bar keeps its place
    EXPECT_EQ(form.ProgressPosition(), 20);

    d.SetSound(false);
    EXPECT_FALSE(form.SoundTicked());
    d.SetSound(true);
    EXPECT_TRUE(form.SoundTicked());
}

TYPED_TEST_P(WindowContract, TheIdlePumpSleepsUntilTheNextEvent) {
    auto& d = this->driver;
    d.Show();
    d.RunFor(50);
    const auto start = std::chrono::steady_clock::now();
    int passes = 0;
    while (this->Since(start) < 300) {
        d.Form().ProcessMessages();
        ++passes;
    }
    EXPECT_LT(passes, 20) << "passes in 300 ms with nothing new";
}

TYPED_TEST_P(WindowContract, ClosingDuringAWaitEndsTheWaitAndThenCloses) {
    auto& d = this->driver;
    d.Show();
    d.After(150, [&d] { d.RequestClose(); });
    const auto start = std::chrono::steady_clock::now();
    d.Form().WaitForTicks(300);  // 30 s, as an erase waits
    EXPECT_LT(this->Since(start), 2000);
    EXPECT_TRUE(d.MainWindowOpen()) << "the window stays until the operation returned";
    std::string path;
    EXPECT_FALSE(d.Form().ChooseImageFile(path)) << "no file dialog while closing";
    EXPECT_EQ(d.Form().StopRequested, 1);

    // Back in the main loop the close completes.
    EXPECT_TRUE(this->RunUntil([&d] { return !d.MainWindowOpen(); }, 3000));
}

TYPED_TEST_P(WindowContract, ClosingDuringAWriteEndsItQuicklyAsAFailure) {
    auto& d = this->driver;
    this->link.provider->entries = {{"FTSILENT", "/dev/ttyUSB0"}};
    d.Show();
    ASSERT_NE(this->link.provider->Device(), nullptr);  // a target that never answers
    const auto start = std::chrono::steady_clock::now();
    d.After(0, [&d] { d.ClickFwrite(); });
    d.After(300, [&d] { d.RequestClose(); });
    EXPECT_TRUE(this->RunUntil([&d] { return !d.MainWindowOpen(); }, 5000));
    // Ten unanswered attempts take 2 s on a running clock; closing cuts them short.
    EXPECT_LT(this->Since(start), 1500);
    EXPECT_EQ(d.Status(), "cpu not answer 1");
    EXPECT_EQ(d.Form().LinkBusy, 0);
}

TYPED_TEST_P(WindowContract, ClosingWhileIdleClosesAtOnce) {
    auto& d = this->driver;
    d.Show();
    d.RequestClose();
    EXPECT_FALSE(d.MainWindowOpen());
}

TYPED_TEST_P(WindowContract, ViewShowsTheMonitorWithWhatCameMeanwhile) {
    auto& d = this->driver;
    this->link.provider->entries = {{"FTQ1W2E3R4", "/dev/ttyUSB0"}};
    d.SetSound(false);
    d.Show();
    d.Form().AppendMonitorLine("before");
    d.ClickView();
    EXPECT_TRUE(d.MonitorShown());
    EXPECT_EQ(d.MonitorText(), "\nbefore");

    // Closed, it only hides; VIEW shows it again with what came meanwhile.
    d.CloseMonitor();
    EXPECT_FALSE(d.MonitorShown());
    d.Form().AppendMonitorLine("meanwhile");
    d.ClickView();
    EXPECT_TRUE(d.MonitorShown());
    EXPECT_EQ(d.MonitorText(), "\nbefore\nmeanwhile");
    EXPECT_TRUE(d.MainWindowOpen());
}

TYPED_TEST_P(WindowContract, ReceivedLinesShowOneCharacterPerByteAndBreakAtLineEnds) {
    auto& d = this->driver;
    d.Form().AppendMonitorLine(std::string("caf\xE9 \x80\xFF", 7));
    d.Form().AppendMonitorLine(std::string("ab\0cd", 5));  // a zero byte ends the text
    d.Form().AppendMonitorLine("echo\rnext\r\nlast\nend");
    EXPECT_EQ(d.MonitorText(), "") << "lines arrive when the loop runs";
    d.RunFor(50);
    // The empty line the display starts with stays above the first line.
    EXPECT_EQ(d.MonitorText(), "\ncaf\xC3\xA9 \xC2\x80\xC3\xBF\nab\necho\nnext\nlast\nend");

    // MON.CLR empties everything, the empty first line and what has not been
    // shown yet too; the next line is then the first.
    d.Form().AppendMonitorLine("not yet shown");
    d.ClickMonitorButton(42);
    d.RunFor(50);
    EXPECT_EQ(d.MonitorText(), "");
    d.Form().AppendMonitorLine("fresh");
    d.RunFor(50);
    EXPECT_EQ(d.MonitorText(), "fresh");
}

TYPED_TEST_P(WindowContract, TheDisplayKeepsTheLastTenThousandLines) {
    auto& d = this->driver;
    for (int i = 0; i < 10050; ++i) d.Form().AppendMonitorLine("line " + std::to_string(i));
    d.RunFor(50);
    d.Form().AppendMonitorLine("two\rlines");  // a line end inside counts
    d.RunFor(50);
    const std::string text = d.MonitorText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10000 - 1);
    EXPECT_EQ(text.substr(0, text.find('\n')), "line 52");
    EXPECT_EQ(text.substr(text.rfind("line 10049")), "line 10049\ntwo\nlines");
}

TYPED_TEST_P(WindowContract, KeysAndCpuResetReachTheLink) {
    auto& d = this->driver;
    this->link.provider->entries = {{"FTQ1W2E3R4", "/dev/ttyUSB0"}};
    d.SetSound(false);
    d.Show();
    d.ClickView();
    for (int n : {1, 26, 27, 36, 37, 40, 41}) d.ClickMonitorButton(n);
    d.SetSmallLetter(true);
    for (int n : {1, 26, 27}) d.ClickMonitorButton(n);
    EXPECT_EQ(this->Written(), "AZ09/+\raz0");

    this->link.provider->log.calls.clear();
    d.ClickMonitorButton(43);  // CPU_RESET: the target restarts (DTR low last)
    const auto& calls = this->link.provider->log.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "ClearDtr");
}

REGISTER_TYPED_TEST_SUITE_P(WindowContract, TheFirstShowConnectsBeforeAnyTickAndFillsTheFields,
                            StatusProgressAndSoundGoThroughTheControls, TheIdlePumpSleepsUntilTheNextEvent,
                            ClosingDuringAWaitEndsTheWaitAndThenCloses, ClosingDuringAWriteEndsItQuicklyAsAFailure,
                            ClosingWhileIdleClosesAtOnce, ViewShowsTheMonitorWithWhatCameMeanwhile,
                            ReceivedLinesShowOneCharacterPerByteAndBreakAtLineEnds,
                            TheDisplayKeepsTheLastTenThousandLines, KeysAndCpuResetReachTheLink);
