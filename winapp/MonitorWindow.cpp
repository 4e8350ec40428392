// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/MonitorWindow.h"

#include "monitor/Monitor.h"
#include "winapp/Dpi.h"
#include "winapp/FormWindow.h"
#include "winapp/Text.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <cstring>

TForm2* Form2 = nullptr;

namespace {

const wchar_t* const kClassName = L"H8sxWriterForm2";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// The window's place and its inside at 96 dpi; with a usual frame the outer
// size is about 473 x 290.
constexpr int kLeft = 590, kTop = 276;
constexpr int kClientWidth = 465, kClientHeight = 256;

// The keyboard grid: 25 x 25 keys on a 24-pixel pitch, six columns.
constexpr int kKeySize = 25, kPitch = 24, kGridLeft = 8;

// Button n has the identifier kButtonBase + n; Memo1 its own.
constexpr int kButtonBase = 200;
constexpr int kSmallLetterId = 290;
constexpr int kMemoId = 291;
constexpr int kLabelId = 292;

// Posted to settle the gathered lines once the loop runs again.
constexpr UINT kFlushMessage = WM_APP + 1;

constexpr COLORREF kBlack = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
constexpr COLORREF kGreen = RGB(0x00, 0x80, 0x00);

const FontChoice kKeyFont{Face::PGothic, 16};
const FontChoice kSmallFont{Face::PGothic, 12};

// Where key button `n` (1..41) sits.
PixelBox KeyPlace(int n) {
    auto cell = [](int column, int top) { return PixelBox{kGridLeft + column * kPitch, top, kKeySize, kKeySize}; };
    if (n <= 26) return cell((n - 1) % 6, 24 + (n - 1) / 6 * kPitch);  // letters, six to a row
    if (n <= 32) return cell(n - 27, 160);                             // "0" … "5"
    if (n <= 36) return cell(n - 33, 184);                             // "6" … "9"
    if (n <= 40) return cell(n - 37, 208);                             // "/" "*" "-" "+"
    return PixelBox{104, 184, 49, 49};                                 // "Enter"
}

std::wstring KeyCaption(int n) {
    if (n == 41) return L"Enter";
    return std::wstring(1, static_cast<wchar_t>(KeyByte(n, false)));
}

std::wstring TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// The line ends (CR LF) in a text.
int Breaks(const std::wstring& text) {
    int breaks = 0;
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) ++breaks;
    return breaks;
}

}  // namespace

TForm2::TForm2(FormCore& mainForm) : form_(mainForm) {
    RegisterFormClass(kClassName, &FormWindowProc<TForm2>);
    // 1. The window: caption and place; it stays hidden until VIEW.
    const POINT given{kLeft, kTop};
    const int dpi = DpiAt(given);
    Handle = CreateWindowExW(0, kClassName, L"SIO MONITOR & KEYBOARD", kStyle, ScaleToDpi(kLeft, dpi),
                             ScaleToDpi(kTop, dpi), 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);

    // 2. The controls in their tab order: the letters, "small letter", the
    //    other keys and MON.CLR, the display, CPU_RESET.
    auto key = [this](int n) {
        Button[n] = layout_.Add(Handle, L"BUTTON", KeyCaption(n), WS_TABSTOP | BS_PUSHBUTTON, kButtonBase + n,
                                KeyPlace(n), kKeyFont, kBlack);
    };
    for (int n = 1; n <= 26; ++n) key(n);
    CheckBox1 = layout_.Add(Handle, L"BUTTON", L"small letter", WS_TABSTOP | BS_AUTOCHECKBOX, kSmallLetterId,
                            {72, 128, 81, 17}, kSmallFont, kBlack);
    for (int n = 27; n <= 41; ++n) key(n);
    Button[42] = layout_.Add(Handle, L"BUTTON", L"MON.CLR", WS_TABSTOP | BS_PUSHBUTTON, kButtonBase + 42,
                             {160, 200, 75, 25}, kKeyFont, kBlack);
    // The display: vertical scroll bar only, lines wrapped at its width,
    // editable (what is typed there is never sent), as long as memory allows.
    Memo1 = layout_.Add(Handle, L"EDIT", L"",
                        WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL, kMemoId,
                        {160, 24, 289, 153}, kKeyFont, kBlack);
    SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
    // CPU_RESET has blue letters, which a system button cannot show: it is
    // drawn here (WM_DRAWITEM).
    Button[43] = layout_.Add(Handle, L"BUTTON", L"CPU_RESET", WS_TABSTOP | BS_OWNERDRAW, kButtonBase + 43,
                             {344, 200, 105, 25}, kKeyFont, kBlue);

    // 3. The maker's name.
    Label1 =
        layout_.Add(Handle, L"STATIC", L"h8sxwriter", SS_NOPREFIX, kLabelId, {8, 240, 132, 12}, kSmallFont, kGreen);

    // 4. Laid out for its monitor and moved inside the work area.
    const SIZE outer = Relayout(WindowDpi(Handle));
    RECT at{};
    GetWindowRect(Handle, &at);
    const PixelPoint place = PlaceInside({at.left, at.top, outer.cx, outer.cy}, WorkArea({at.left, at.top}));
    SetWindowPos(Handle, nullptr, place.x, place.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

TForm2::~TForm2() {
    if (IsWindow(Handle)) DestroyWindow(Handle);
    if (Form2 == this) Form2 = nullptr;
}

SIZE TForm2::Relayout(int dpi) {
    layout_.Apply(dpi);
    return OuterSize(ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi), kStyle, 0, dpi);
}

LRESULT TForm2::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id > kButtonBase && id <= kButtonBase + 43) ButtonClick(id - kButtonBase);
        if (HIWORD(wParam) == EN_CHANGE && id == kMemoId && !changing_) recount_ = true;
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (layout_.DrawLabel(*item)) return TRUE;
        if (item->hwndItem != Button[43]) break;
        DrawBlueButton(*item);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = layout_.Colours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case kFlushMessage: FlushLines(); return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        const SIZE outer = Relayout(LOWORD(wParam));
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top, outer.cx, outer.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        // Closing only hides it; the text stays.
        ShowWindow(Handle, SW_HIDE);
        return 0;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TForm2::DrawBlueButton(const DRAWITEMSTRUCT& item) {
    RECT r = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON");
    if (theme) {
        DrawThemeParentBackground(item.hwndItem, item.hDC, &r);
        DrawThemeBackground(theme, item.hDC, BP_PUSHBUTTON, pressed ? PBS_PRESSED : PBS_NORMAL, &r, nullptr);
        CloseThemeData(theme);
    } else {
        DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        if (pressed) OffsetRect(&r, 1, 1);
    }
    const std::wstring text = TextOf(item.hwndItem);
    HGDIOBJ old = SelectObject(item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, kBlue);
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, old);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(item.hDC, &focus);
    }
}

void TForm2::AppendLine(const std::string& bytes) {
    const size_t length = std::strlen(bytes.c_str());  // up to the first zero byte
    pending_.push_back(DisplayLines(bytes.data(), length));
    if (!flushQueued_) {
        flushQueued_ = true;
        PostMessageW(Handle, kFlushMessage, 0, 0);
    }
}

bool TForm2::AtEnd() const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(Memo1, SB_VERT, &info)) return true;  // no scroll bar: all of it is in view
    return info.nPos + static_cast<int>(std::max(info.nPage, 1u)) > info.nMax;
}

int TForm2::CountLines() const { return 1 + Breaks(TextOf(Memo1)); }

int TForm2::DropOldestLines(int count) {
    const std::wstring text = TextOf(Memo1);
    size_t cut = 0;
    for (int i = 0; i < count; ++i) {
        const size_t at = text.find(L"\r\n", cut);
        if (at == std::wstring::npos) break;
        cut = at + 2;
        --lines_;
    }
    SendMessageW(Memo1, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    return static_cast<int>(cut);
}

void TForm2::FlushLines() {
    flushQueued_ = false;
    if (pending_.empty()) return;
    changing_ = true;

    // 1. Where the reader is: the first character in view and the selection.
    //    A hidden window keeps what it was last shown at.
    if (IsWindowVisible(Handle)) followEnd_ = AtEnd();
    const int firstLine = static_cast<int>(SendMessageW(Memo1, EM_GETFIRSTVISIBLELINE, 0, 0));
    const int topChar = static_cast<int>(SendMessageW(Memo1, EM_LINEINDEX, firstLine, 0));
    DWORD selStart = 0, selEnd = 0;
    SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    SendMessageW(Memo1, WM_SETREDRAW, FALSE, 0);

    // 2. The gathered lines in one insertion. The empty line the display
    //    starts with stays above the first of them; after MON.CLR the first
    //    line goes into the empty display.
    const int length = GetWindowTextLengthW(Memo1);
    const bool newLine = length > 0 || initialEmptyLine_;
    initialEmptyLine_ = false;
    std::wstring text;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (i > 0 || newLine) text += L"\r\n";
        text += pending_[i];
    }
    pending_.clear();
    lines_ += Breaks(text);
    SendMessageW(Memo1, EM_SETSEL, length, length);
    SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));

    // 3. No more than kMaxLines: the oldest go.
    if (recount_) {
        lines_ = CountLines();
        recount_ = false;
    }
    const int removed = lines_ > kMaxLines ? DropOldestLines(lines_ - kMaxLines) : 0;
    auto shifted = [removed](DWORD at) { return std::max(static_cast<int>(at) - removed, 0); };
    SendMessageW(Memo1, EM_SETSEL, shifted(selStart), shifted(selEnd));

    // 4. At the end it follows the text; reading back, the same text stays in
    //    view while the oldest lines go.
    if (followEnd_) {
        SendMessageW(Memo1, WM_VSCROLL, SB_BOTTOM, 0);
    } else {
        const int wanted = static_cast<int>(SendMessageW(Memo1, EM_LINEFROMCHAR, std::max(topChar - removed, 0), 0));
        const int now = static_cast<int>(SendMessageW(Memo1, EM_GETFIRSTVISIBLELINE, 0, 0));
        SendMessageW(Memo1, EM_LINESCROLL, 0, wanted - now);
    }
    SendMessageW(Memo1, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Memo1, nullptr, TRUE);
    changing_ = false;
}

void TForm2::ShowAndRaise() {
    FlushLines();
    // A minimized window is not in front: it comes back at its size.
    if (IsIconic(Handle)) ShowWindow(Handle, SW_RESTORE);
    ShowWindow(Handle, SW_SHOW);
    SetForegroundWindow(Handle);
    BringWindowToTop(Handle);
    if (followEnd_) SendMessageW(Memo1, WM_VSCROLL, SB_BOTTOM, 0);
}

void TForm2::ClearDisplay() {
    // Everything goes, including the empty first line and what has not been
    // put in yet. Nothing is sent; the link's state does not matter.
    pending_.clear();
    initialEmptyLine_ = false;
    followEnd_ = true;
    changing_ = true;
    SetWindowTextW(Memo1, L"");
    changing_ = false;
    lines_ = 1;
    recount_ = false;
}

void TForm2::ButtonClick(int n) {
    if (n >= 1 && n <= 41) {
        KeyChar = KeyByte(n, SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED);
        SendKey(form_, KeyChar);
    } else if (n == 42) {
        ClearDisplay();
    } else if (n == 43) {
        CpuReset(form_);
    }
}
