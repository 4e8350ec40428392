// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 windows' layout: the controls at their 96-dpi places, faces and
// captions, scaled by the monitor's resolution, and the windows kept inside
// the work area.
#include "winapp/ControlLayout.h"
#include "winapp/ImageFileDialog.h"
#include "winapp/MainWindow.h"
#include "winapp/MonitorWindow.h"
#include "winapp/WindowPlace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A control's rectangle in its window's client coordinates.
PixelBox ClientBox(HWND control) {
    // Zero-initialised, so the box reads as empty rather than as stack garbage if GetWindowRect
    // fails.
    RECT r{};
    GetWindowRect(control, &r);
    // The RECT is passed as its two corner POINTs and mapped in one call from screen coordinates
    // (nullptr) into the parent's client area; the width and height then come from the mapped
    // corners.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::wstring TextOf(HWND control) {
    // The fixed buffer holds at most 255 characters plus the terminator, and GetWindowTextW cuts
    // anything longer; every caption compared in this file is shorter.
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    return text;
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW font{};
    // WM_GETFONT returns null for a control left on the system font, and GetObjectW then fails, so
    // the zeroed LOGFONTW comes back. That is why the progress bar's entry below names no face and
    // skips the font checks.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

TEST(WindowPlace, ScaleAndPlaceInside) {
    struct Scale {
        int pixels, dpi, expected;
    };
    // ScaleToDpi rounds pixels × dpi / 96 to the nearest pixel, with halves going up. For example,
    // 25 at 120 is 31.25, which gives 31; 25 at 144 is 37.5, which gives 38; 297 at 144 is 445.5,
    // which gives 446. A dpi of 0 leaves the value as it is.
    const Scale scales[] = {{25, 96, 25}, {25, 120, 31}, {25, 144, 38}, {297, 144, 446}, {12, 192, 24}, {7, 0, 7}};
    // The pixels and dpi are streamed so that a failing row can be identified.
    for (const Scale& s : scales) EXPECT_EQ(ScaleToDpi(s.pixels, s.dpi), s.expected) << s.pixels << " at " << s.dpi;

    struct Case {
        const char* name;
        PixelBox frame, area;
        PixelPoint expected;
    };
    const PixelBox xga{0, 0, 1024, 768};
    // Worked cases: 590 + 473 = 1063 runs past 1024, so left becomes 1024 − 473 = 551. 600 + 290 =
    // 890 runs past 728, so top becomes 728 − 290 = 438. On the second monitor the right edge is
    // 1024 + 800 = 1824, so left becomes 1824 − 473 = 1351. An empty area leaves the frame where
    // it is.
    const Case cases[] = {
        {"fits: kept", {260, 274, 305, 226}, xga, {260, 274}},
        {"past the right edge: moved left", {590, 276, 473, 290}, xga, {551, 276}},
        {"past the bottom (a taskbar below)", {590, 600, 473, 290}, {0, 0, 1024, 728}, {551, 438}},
        {"before the area (a taskbar on the left)", {10, 5, 200, 100}, {64, 0, 960, 768}, {64, 5}},
        {"larger than the area: its top-left corner", {300, 300, 1200, 900}, xga, {0, 0}},
        {"a second monitor to the right", {1500, 100, 473, 290}, {1024, 0, 800, 600}, {1351, 100}},
        {"no area known: kept", {590, 276, 473, 290}, {}, {590, 276}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceInside(c.frame, c.area), c.expected) << c.name;
}

TEST(ControlLayout, ScalesPlacesAndFacesWithTheResolution) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    {
        ControlLayout layout;
        // Boxes and font heights are given at 96 dpi; the last field of the face argument asks for
        // bold.
        HWND button = layout.Add(parent, L"BUTTON", L"FWRITE", BS_PUSHBUTTON, 1, {13, 40, 60, 25}, {Face::PGothic, 12});
        HWND label = layout.Add(parent, L"STATIC", L"H8SX", 0, 0, {11, 0, 270, 16}, {Face::Gothic, 16, true});
        struct Case {
            int dpi;
            PixelBox button, label;
            LONG buttonHeight, labelHeight;
        };
        // At 144 dpi every 96-dpi value grows by half and rounds up on .5. For example, 13 becomes
        // 19.5 and then 20, 25 becomes 37.5 and then 38, and the font heights −12 and −16 become
        // −18 and −24. A negative lfHeight is the character height.
        const Case cases[] = {
            {96, {13, 40, 60, 25}, {11, 0, 270, 16}, -12, -16},
            {144, {20, 60, 90, 38}, {17, 0, 405, 24}, -18, -24},
            {96, {13, 40, 60, 25}, {11, 0, 270, 16}, -12, -16},  // and back
        };
        for (const Case& c : cases) {
            // The third case returns to 96 dpi. Its boxes match the first case exactly, which
            // shows that Apply works from the stored 96-dpi values instead of scaling the previous
            // result again.
            layout.Apply(c.dpi);
            EXPECT_EQ(ClientBox(button), c.button) << c.dpi;
            EXPECT_EQ(ClientBox(label), c.label) << c.dpi;
            EXPECT_EQ(FontOf(button).lfHeight, c.buttonHeight) << c.dpi;
            EXPECT_EQ(FontOf(label).lfHeight, c.labelHeight) << c.dpi;
        }
        // Changing the resolution leaves the face names and the weight alone.
        EXPECT_EQ(std::wstring(FontOf(button).lfFaceName), L"ＭＳ Ｐゴシック");
        EXPECT_EQ(std::wstring(FontOf(label).lfFaceName), L"ＭＳ ゴシック");
        EXPECT_EQ(FontOf(label).lfWeight, FW_BOLD);
    }
    // The inner block ends the layout while the parent and its controls still exist; destroying
    // the parent then destroys the controls with it.
    DestroyWindow(parent);
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TForm1>();
        // The monitor window is built on the main one. Members are destroyed in reverse order, so
        // the monitor goes first.
        monitor = std::make_unique<TForm2>(*main);
        // Every expected box below is a 96-dpi value; at any other resolution ControlLayout would
        // scale all of them.
        ASSERT_EQ(layoutDpi(), 96) << "these tests expect a 96-dpi screen";
    }
    int layoutDpi() {
        HDC screen = GetDC(nullptr);
        // This is the horizontal resolution of the screen's device context, which is released
        // again at once.
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        return dpi;
    }
    std::unique_ptr<TForm1> main;
    std::unique_ptr<TForm2> monitor;
};

TEST_F(Windows, TheMainWindowsControlsCaptionsAndFaces) {
    TForm1& f = *main;
    wchar_t caption[32] = {};
    GetWindowTextW(f.Handle, caption, 32);
    EXPECT_EQ(std::wstring(caption), L"Q.X.A");
    RECT client{};
    GetClientRect(f.Handle, &client);
    EXPECT_EQ(client.right, 297);
    EXPECT_EQ(client.bottom, 195);
    RECT outer{};
    GetWindowRect(f.Handle, &outer);
    // This is the same place as the "fits: kept" case above: the main window's first position is
    // left unmoved.
    EXPECT_EQ(outer.left, 260);
    EXPECT_EQ(outer.top, 274);

    struct Control {
        HWND window;
        PixelBox at;
        std::wstring text;
        const wchar_t* face;
        LONG height;
        bool growsToFit;
    };
    // The scale label is 43 characters: "0%", 18 spaces, "50%", 16 spaces, "100%".
    const std::wstring scale = L"0%" + std::wstring(18, L' ') + L"50%" + std::wstring(16, L' ') + L"100%";
    const Control controls[] = {
        {f.Label1, {11, 0, 270, 16}, L"H8SX1622 USB FLASH ROM WRITER ", L"ＭＳ ゴシック", -16, true},
        {f.Label3, {14, 22, 144, 12}, std::wstring(36, L' '), L"ＭＳ Ｐゴシック", -12, true},
        {f.Button1, {13, 40, 60, 25}, L"FWRITE", L"ＭＳ Ｐゴシック", -12, false},
        {f.CheckBox1, {200, 48, 57, 17}, L"Sound", L"ＭＳ Ｐゴシック", -12, false},
        {f.Label4, {8, 72, 258, 12}, scale, L"ＭＳ ゴシック", -12, true},
        {f.ProgressBar1, {16, 88, 241, 17}, L"", nullptr, 0, false},
        {f.Label6, {16, 120, 47, 12}, L"Serial No", L"ＭＳ Ｐゴシック", -12, false},
        {f.Edit1, {64, 120, 89, 20}, L"xxxx", L"ＭＳ Ｐゴシック", -12, false},
        {f.Button2, {184, 120, 75, 25}, L"VIEW", L"ＭＳ Ｐゴシック", -12, false},
        {f.Label5, {16, 152, 158, 12}, L"For cpu clk = 48MHz or 50MHz", L"ＭＳ Ｐゴシック", -12, true},
        {f.label2,
         {14, 170, 264, 12},
         L"h8sxwriter " + std::wstring(H8SXWRITER_VERSION, H8SXWRITER_VERSION + sizeof H8SXWRITER_VERSION - 1),
         L"ＭＳ ゴシック",
         -12,
         true},
    };
    for (const Control& c : controls) {
        const PixelBox at = ClientBox(c.window);
        // The expected top-left corner is streamed on each check to name the failing control.
        EXPECT_EQ(at.left, c.at.left) << c.at.left << "," << c.at.top;
        EXPECT_EQ(at.top, c.at.top) << c.at.left << "," << c.at.top;
        EXPECT_EQ(at.height, c.at.height) << c.at.left << "," << c.at.top;
        // Labels may be widened to fit their text, but they must still end inside the 297-pixel
        // client width.
        if (c.growsToFit) {
            EXPECT_GE(at.width, c.at.width);
            EXPECT_LE(at.left + at.width, 297);
        } else {
            EXPECT_EQ(at.width, c.at.width) << c.at.left << "," << c.at.top;
        }
        EXPECT_EQ(TextOf(c.window), c.text);
        if (!c.face) continue;
        EXPECT_EQ(std::wstring(FontOf(c.window).lfFaceName), c.face);
        EXPECT_EQ(FontOf(c.window).lfHeight, c.height);
    }
    // The Sound box starts ticked.
    EXPECT_EQ(SendMessageW(f.CheckBox1, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(FontOf(f.Label1).lfWeight, FW_BOLD);
    // The title label is the only control whose weight and character set are checked.
    EXPECT_EQ(FontOf(f.Label1).lfCharSet, ANSI_CHARSET);

    // Tab order: FWRITE, (the progress bar,) VIEW, the serial number, Sound.
    EXPECT_EQ(GetNextDlgTabItem(f.Handle, f.Button1, FALSE), f.Button2);
    EXPECT_EQ(GetNextDlgTabItem(f.Handle, f.Button2, FALSE), f.Edit1);
    EXPECT_EQ(GetNextDlgTabItem(f.Handle, f.Edit1, FALSE), f.CheckBox1);
}

TEST_F(Windows, TheMonitorWindowsKeysDisplayAndTabOrder) {
    TForm2& w = *monitor;
    wchar_t caption[64] = {};
    GetWindowTextW(w.Handle, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"SIO MONITOR & KEYBOARD");
    // The monitor window is created hidden.
    EXPECT_FALSE(IsWindowVisible(w.Handle)) << "hidden until VIEW";
    RECT client{};
    GetClientRect(w.Handle, &client);
    EXPECT_EQ(client.right, 465);
    EXPECT_EQ(client.bottom, 256);

    struct Key {
        int n;
        PixelBox at;
        const wchar_t* caption;
    };
    // The keys sit on a 24-pixel pitch, 25 pixels square, starting at (8, 24). Six keys fit in a
    // row, so key 7 starts the next row. Enter spans two rows and two columns (49 by 49).
    const Key keys[] = {{1, {8, 24, 25, 25}, L"A"},
                        {6, {128, 24, 25, 25}, L"F"},
                        {7, {8, 48, 25, 25}, L"G"},
                        {26, {32, 120, 25, 25}, L"Z"},
                        {27, {8, 160, 25, 25}, L"0"},
                        {32, {128, 160, 25, 25}, L"5"},
                        {33, {8, 184, 25, 25}, L"6"},
                        {36, {80, 184, 25, 25}, L"9"},
                        {37, {8, 208, 25, 25}, L"/"},
                        {40, {80, 208, 25, 25}, L"+"},
                        {41, {104, 184, 49, 49}, L"Enter"},
                        {42, {160, 200, 75, 25}, L"MON.CLR"},
                        {43, {344, 200, 105, 25}, L"CPU_RESET"}};
    for (const Key& k : keys) {
        // Button is indexed from 1, like the captions Button1 … Button43.
        EXPECT_EQ(ClientBox(w.Button[k.n]), k.at) << k.n;
        EXPECT_EQ(TextOf(w.Button[k.n]), k.caption) << k.n;
        EXPECT_EQ(FontOf(w.Button[k.n]).lfHeight, -16) << k.n;
    }
    EXPECT_EQ(ClientBox(w.CheckBox1), (PixelBox{72, 128, 81, 17}));
    EXPECT_EQ(TextOf(w.CheckBox1), L"small letter");
    EXPECT_EQ(FontOf(w.CheckBox1).lfHeight, -12);
    EXPECT_EQ(ClientBox(w.Memo1), (PixelBox{160, 24, 289, 153}));
    const LONG_PTR memoStyle = GetWindowLongPtrW(w.Memo1, GWL_STYLE);
    // The display has a vertical scroll bar and can be edited.
    EXPECT_TRUE(memoStyle & WS_VSCROLL);
    EXPECT_FALSE(memoStyle & (WS_HSCROLL | ES_AUTOHSCROLL)) << "lines wrap at the display's width";
    EXPECT_FALSE(memoStyle & ES_READONLY);
    EXPECT_EQ(ClientBox(w.Label1), (PixelBox{8, 240, 132, 12}));
    EXPECT_EQ(TextOf(w.Label1), L"h8sxwriter");

    // Tab order: the letters, "small letter", the other keys and MON.CLR,
    // the display, CPU_RESET.
    std::vector<HWND> order;
    for (int n = 1; n <= 26; ++n) order.push_back(w.Button[n]);
    order.push_back(w.CheckBox1);
    for (int n = 27; n <= 42; ++n) order.push_back(w.Button[n]);
    order.push_back(w.Memo1);
    order.push_back(w.Button[43]);
    // Each neighbouring pair is checked, and i is streamed to name the failing step.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w.Handle, order[i - 1], FALSE), order[i]) << i;
}

TEST(ImageFileDialog, FiltersAsTheSystemDialogTakesThem) {
    auto entry = [](const std::wstring& label, const std::wstring& patterns) {
        // Each entry is a label and its patterns, each followed by a NUL character; several
        // patterns are separated by ';'.
        return label + L'\0' + patterns + L'\0';
    };
    // A second NUL after the last entry ends the list, as the system's open-file dialog expects
    // its filter.
    const std::wstring expected =
        entry(L"MOTファイル(*.MOT,*.S)", L"*.MOT*;*.S") + entry(L"HEX files (*.hex *.ihx)", L"*.hex;*.ihx") +
        entry(L"ELF files (*.elf *.abs)", L"*.elf;*.abs") + entry(L"All files (*)", L"*") + L'\0';
    EXPECT_EQ(ImageFileFilterText(), expected);
}

}  // namespace
