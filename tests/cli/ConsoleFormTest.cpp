// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/ConsoleForm.h"

#include "link/Driver.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Everything a ConsoleForm writes: its message stream and the descriptor
// for the bar and the beep, both files (not a terminal).
struct Captured {
    // The TempDir is declared before the two FILE pointers, so it is built first and their fopen
    // calls can already use dir.Sub. It is also destroyed after the destructor has closed both
    // files.
    TempDir dir;
    FILE* out = std::fopen(dir.Sub("out").c_str(), "w+b");
    FILE* err = std::fopen(dir.Sub("err").c_str(), "w+b");
    // ConsoleForm takes a raw descriptor for the bar and the beep, so it gets the descriptor under
    // err, not the FILE.
    int errWrite = fileno(err);

    ~Captured() {
        std::fclose(out);
        std::fclose(err);
    }
    std::string Out() {
        // Flushing first moves stdio's buffered text into the file before dir.Read reads it back.
        // Without the flush the read could miss what the form wrote.
        std::fflush(out);
        return dir.Read("out");
    }
};

// A write's messages; the per-block texts come as the programming sends them.
struct Message {
    const char* text;
    bool perBlock;
};
// The messages flagged true go through ShowBlockStatus, the rest through ShowStatus. The expected
// strings below show how each verbosity filters the two kinds.
const Message kMessages[] = {{"bit rate adjust", false}, {"File -> cpu board", false},
                             {"rssponse OK", true},      {"           ", true},
                             {"rssponse OK", true},      {"FLASH ROM write correct done!", false}};

void ShowAll(ConsoleForm& form) {
    for (const Message& m : kMessages) m.perBlock ? form.ShowBlockStatus(m.text) : form.ShowStatus(m.text);
}

}  // namespace

TEST(ConsoleForm, WritesEachMessageOnItsOwnLineAsTheVerbosityAsks) {
    struct Case {
        ConsoleForm::Verbosity verbosity;
        const char* expected;
    };
    const Case cases[] = {
        {ConsoleForm::Verbosity::Normal, "bit rate adjust\nFile -> cpu board\nFLASH ROM write correct done!\n"},
        {ConsoleForm::Verbosity::Verbose,
         "bit rate adjust\nFile -> cpu board\nrssponse OK\n           \nrssponse OK\n"
         "FLASH ROM write correct done!\n"},
        {ConsoleForm::Verbosity::Quiet, "FLASH ROM write correct done!\n"},
    };
    for (const Case& c : cases) {
        Captured cap;
        // Each case gets a fresh Captured, so no text carries over from the case before.
        ConsoleForm form(c.verbosity, cap.out, cap.errWrite);
        ShowAll(form);
        form.Finish();
        EXPECT_EQ(cap.Out(), c.expected);
        // The last status text comes out the same whatever the verbosity filtered from the stream.
        EXPECT_EQ(form.LastStatusText(), "FLASH ROM write correct done!");
    }
}

TEST(ConsoleForm, OnOneLineEachMessageReplacesTheOneBeforeAndTheLastStays) {
    // No bar: the whole write on one line, ended by Finish.
    {
        Captured cap;
        ConsoleForm form(ConsoleForm::Verbosity::Normal, cap.out, cap.errWrite);
        form.SetStatusOnOneLine(true);
        ShowAll(form);
        form.Finish();
        // Each message after the first is preceded by "\r\033[K", a carriage return and an erase
        // to the end of the line, so it overwrites the one before. Only Finish ends the line with
        // "\n".
        EXPECT_EQ(cap.Out(), "bit rate adjust\r\033[KFile -> cpu board\r\033[KFLASH ROM write correct done!\n");
    }
    // --verbose and --quiet keep their own forms.
    for (auto v : {ConsoleForm::Verbosity::Verbose, ConsoleForm::Verbosity::Quiet}) {
        Captured cap;
        ConsoleForm form(v, cap.out, cap.errWrite);
        form.SetStatusOnOneLine(true);
        form.ShowStatus("a");
        form.ShowStatus("b");
        form.Finish();
        EXPECT_EQ(cap.Out(), v == ConsoleForm::Verbosity::Verbose ? "a\nb\n" : "b\n");
    }
}

TEST(ConsoleForm, ProgressPositionBehavesLikeABar) {
    Captured cap;
    ConsoleForm form(ConsoleForm::Verbosity::Normal, cap.out, cap.errWrite);
    form.SetProgressMaximum(1000);
    form.SetProgressPosition(640);
    form.SetProgressPosition(1001);  // beyond the maximum: ignored
    form.SetProgressPosition(-1);
    // The position stays 640: 1001 is above the maximum of 1000 and -1 is below zero, so both
    // calls leave it unchanged.
    EXPECT_EQ(form.ProgressPosition(), 640);
}

TEST(ConsoleForm, MonitorBytesPassUnchangedOrNotAtAll) {
    Captured cap;
    FILE* monitor = std::fopen(cap.dir.Sub("monitor").c_str(), "wb");
    ASSERT_NE(monitor, nullptr);
    ConsoleForm form(ConsoleForm::Verbosity::Normal, cap.out, cap.errWrite);
    // No monitor output is set yet, so this line is dropped, and the monitor file below does not
    // hold it.
    form.AppendMonitorLine("dropped while writing");
    form.SetMonitorOutput(fileno(monitor));
    form.AppendMonitorLine("ab");
    // The string is built with an explicit length of 4, so every byte, including "\r\n" and 0xFF,
    // is counted. The expected 6 bytes are "ab" plus these 4, with nothing added or translated.
    form.AppendMonitorLine(std::string("c\r\n\xff", 4));
    std::fclose(monitor);
    EXPECT_EQ(cap.dir.Read("monitor"), std::string("abc\r\n\xff", 6));
    EXPECT_EQ(form.MonitorBytes(), 6u);
    // The monitor bytes never reach the message stream.
    EXPECT_EQ(cap.Out(), "");
}
