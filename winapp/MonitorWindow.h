// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window "SIO MONITOR & KEYBOARD" (Form2) on the Win32 API: the
// display of what the target program sends, an on-screen keyboard of 41
// character keys, the "small letter" box, MON.CLR and CPU_RESET.
//
// Contract
// - Created hidden, once, right after the main window; it lives until the
//   application ends. Closing it only hides it, with its text kept; only the
//   main window's closing ends the application.
// - It reaches the main window through the FormCore given at construction:
//   the keys go through SendKey, CPU_RESET through CpuReset.
// - Laid out at 96 dpi and scaled like the main window; it goes to 590, 276,
//   moved inside the monitor's work area when it would run past it.
// - AppendLine adds one received line (the bytes up to the first zero byte,
//   one character each). Lines are gathered and put into Memo1 together when
//   the message loop next runs (ShowAndRaise and MON.CLR settle them at
//   once). Memo1 keeps the last 10,000 lines; the oldest go first. An append
//   keeps the view at the end only if it was at the end already; a user
//   reading back keeps the text in front of them, and a selection stays.
// - ShowAndRaise shows the window, not modal, and brings it to the front,
//   out of its minimized state if it was minimized.
#pragma once

#include "winapp/ControlLayout.h"

#include "winapp/Win32.h"

#include <cstdint>
#include <string>
#include <vector>

class FormCore;

class TForm2 {
public:
    // The most lines Memo1 holds.
    static constexpr int kMaxLines = 10000;

    explicit TForm2(FormCore& mainForm);
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    void AppendLine(const std::string& bytes);
    void ShowAndRaise();
    void FlushLines();

    HWND Handle = nullptr;
    // Button[1] … Button[43]: "A" … "Z", "0" … "9", "/", "*", "-", "+",
    // "Enter", MON.CLR, CPU_RESET (Button[0] is unused).
    HWND Button[44] = {};
    HWND CheckBox1 = nullptr;  // "small letter"
    HWND Label1 = nullptr;     // the maker's name
    HWND Memo1 = nullptr;      // the display

    // The byte the last pressed character key chose.
    uint8_t KeyChar = 0;

    // Button1Click … Button43Click by number.
    void ButtonClick(int n);

private:
    template <class Form>
    friend LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    SIZE Relayout(int dpi);
    void DrawBlueButton(const DRAWITEMSTRUCT& item);
    void ClearDisplay();
    bool AtEnd() const;
    int CountLines() const;
    int DropOldestLines(int count);

    FormCore& form_;
    ControlLayout layout_;
    std::vector<std::wstring> pending_;  // lines not yet in Memo1
    bool flushQueued_ = false;
    bool followEnd_ = true;         // the view was at the end when last looked at
    bool initialEmptyLine_ = true;  // Memo1 still shows the empty line it starts with
    int lines_ = 1;                 // lines in Memo1, counted anew after the user typed there
    bool recount_ = false;
    bool changing_ = false;  // Memo1 is being changed here, not by the user
};

extern TForm2* Form2;
