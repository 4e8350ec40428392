// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/MainWindow.h"

#include "core/BoardState.h"
#include "link/Driver.h"
#include "monitor/Monitor.h"
#include "session/Session.h"
#include "winapp/Dpi.h"
#include "winapp/FormWindow.h"
#include "winapp/ImageFileDialog.h"
#include "winapp/MonitorWindow.h"
#include "winapp/Text.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <cstdio>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

const wchar_t* const kClassName = L"H8sxWriterForm1";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr int kClientWidth = 297;
constexpr int kClientHeight = 195;
constexpr int kLeft = 260;
constexpr int kTop = 274;
constexpr UINT kTickMs = 100;
constexpr int kStatusWidth = 144;

// Timers of the window.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kCloseTimer = 2;  // while a close is pending, it looks again this often:
constexpr UINT kCloseRetryMs = 10;

// How long a pass of the pump sleeps at most while an operation owns the link.
constexpr DWORD kLinkPollMs = 1;

// Control identifiers (the labels' too, so that a test can find them).
constexpr int kFwriteId = 101;
constexpr int kViewId = 102;
constexpr int kSoundId = 103;
constexpr int kSerialId = 104;
constexpr int kProgressId = 105;
constexpr int kLabelIds = 110;  // + the label's number: Label1 111 … Label6 116 (label2 112)

constexpr COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
constexpr COLORREF kNavy = RGB(0x00, 0x00, 0x80);
constexpr COLORREF kRed = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

const FontChoice kWindowFont{Face::PGothic, 12};
const FontChoice kGothic12{Face::Gothic, 12};

constexpr DWORD kLabel = SS_NOPREFIX;

// The common controls (the progress bar), then the window's class.
void RegisterClasses() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterFormClass(kClassName, &FormWindowProc<TForm1>);
}

}  // namespace

TForm1::TForm1() : Places(DefaultSettingsPlaces()) {
    RegisterClasses();
    // 1. The window itself, at its place scaled for the monitor there.
    const POINT given{kLeft, kTop};
    const int dpi = DpiAt(given);
    Handle = CreateWindowExW(0, kClassName, L"Q.X.A", kStyle, ScaleToDpi(kLeft, dpi), ScaleToDpi(kTop, dpi), 0, 0,
                             nullptr, nullptr, GetModuleHandleW(nullptr), this);

    // 2. The controls, in their tab order (FWRITE, the progress bar, VIEW,
    //    the serial number, Sound), then the labels.
    Button1 =
        layout_.Add(Handle, L"BUTTON", L"FWRITE", WS_TABSTOP | BS_PUSHBUTTON, kFwriteId, {13, 40, 60, 25}, kWindowFont);
    ProgressBar1 = layout_.Add(Handle, PROGRESS_CLASSW, L"", 0, kProgressId, {16, 88, 241, 17}, kWindowFont);
    Button2 =
        layout_.Add(Handle, L"BUTTON", L"VIEW", WS_TABSTOP | BS_PUSHBUTTON, kViewId, {184, 120, 75, 25}, kWindowFont);
    Edit1 =
        layout_.Add(Handle, L"EDIT", L"xxxx", WS_TABSTOP | ES_AUTOHSCROLL, kSerialId, {64, 120, 89, 20}, kWindowFont);
    CheckBox1 = layout_.Add(Handle, L"BUTTON", L"Sound", WS_TABSTOP | BS_AUTOCHECKBOX, kSoundId, {200, 48, 57, 17},
                            kWindowFont);
    SendMessageW(CheckBox1, BM_SETCHECK, BST_CHECKED, 0);

    Label1 = layout_.Add(Handle, L"STATIC", L"H8SX1622 USB FLASH ROM WRITER ", kLabel, kLabelIds + 1, {11, 0, 270, 16},
                         {Face::Gothic, 16, true, ANSI_CHARSET}, kBlue);
    Label3 = layout_.Add(Handle, L"STATIC", std::wstring(36, L' '), kLabel, kLabelIds + 3, {14, 22, kStatusWidth, 12},
                         kWindowFont, kRed, kWhite);
    Label4 = layout_.Add(Handle, L"STATIC", L"0%" + std::wstring(18, L' ') + L"50%" + std::wstring(16, L' ') + L"100%",
                         kLabel, kLabelIds + 4, {8, 72, 258, 12}, kGothic12, kRed);
    Label6 = layout_.Add(Handle, L"STATIC", L"Serial No", kLabel, kLabelIds + 6, {16, 120, 47, 12}, kWindowFont);
    Label5 = layout_.Add(Handle, L"STATIC", L"For cpu clk = 48MHz or 50MHz", kLabel, kLabelIds + 5, {16, 152, 158, 12},
                         kWindowFont, kNavy);
    label2 = layout_.Add(Handle, L"STATIC", Widen("h8sxwriter " H8SXWRITER_VERSION), kLabel, kLabelIds + 2,
                         {14, 170, 264, 12}, kGothic12, kBlue);

    // Labels whose text runs wider than the layout in the face found: Label6
    // stays clear of Edit1, the others may grow to the window's right edge.
    layout_.Grow(Label6, 64 - 16 - 1);
    for (HWND label : {Label1, Label3, Label4, Label5, label2})
        layout_.Grow(label, kClientWidth - layout_.BoxOf(label)->left);

    // 3. The progress bar: 0 to 100 in the layout, then position 0 of 200.
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 100);
    SendMessageW(ProgressBar1, PBM_SETPOS, 0, 0);
    SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, 200);

    // 4. Laid out for the monitor it is on, and moved inside its work area.
    const SIZE outer = Relayout(WindowDpi(Handle));
    RECT at{};
    GetWindowRect(Handle, &at);
    const PixelPoint place = PlaceInside({at.left, at.top, outer.cx, outer.cy}, WorkArea({at.left, at.top}));
    SetWindowPos(Handle, nullptr, place.x, place.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    SetTimer(Handle, kTickTimer, kTickMs, nullptr);
}

TForm1::~TForm1() {
    SetFineTimer(false);
    if (IsWindow(Handle)) DestroyWindow(Handle);
    if (Form1 == this) Form1 = nullptr;
}

SIZE TForm1::Relayout(int dpi) {
    layout_.Apply(dpi);
    return OuterSize(ScaleToDpi(kClientWidth, dpi), ScaleToDpi(kClientHeight, dpi), kStyle, 0, dpi);
}

void TForm1::Show() {
    ShowWindow(Handle, SW_SHOW);
    UpdateWindow(Handle);
    if (shown_) return;
    shown_ = true;
    ::FormShow(*this, Places);
}

int TForm1::RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (TranslateWindowKeys(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kTickTimer) ::Timer1Timer(*this);
        if (wParam == kCloseTimer) FinishPendingClose();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kFwriteId) Button1Click();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kViewId) Button2Click();
        return 0;
    case WM_DRAWITEM:
        if (layout_.DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        if (HBRUSH brush = layout_.Colours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        const SIZE outer = Relayout(LOWORD(wParam));
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top, outer.cx, outer.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE: Close(); return 0;
    case WM_DESTROY:
        KillTimer(Handle, kTickTimer);
        // Destroyed by other means than a close (the system ending the
        // session): the loop ends too.
        if (!closed_) PostQuitMessage(0);
        closed_ = true;
        return 0;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

void TForm1::ShowStatus(const std::string& text) {
    SetWindowTextW(Label3, Widen(text).c_str());
    // The status line grows with a longer message instead of cutting it off
    // (and shrinks back to its layout width with a shorter one).
    layout_.Grow(Label3, kClientWidth - layout_.BoxOf(Label3)->left);
    UpdateWindow(Label3);
}

bool TForm1::SoundTicked() { return SendMessageW(CheckBox1, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TForm1::SystemBeep() { MessageBeep(0); }

bool TForm1::DispatchPending() {
    bool any = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (msg.message == WM_QUIT) {
            // The application is asked to end: as a close of the window.
            Close();
            break;
        }
        if (TranslateWindowKeys(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return any;
}

void TForm1::SetFineTimer(bool on) {
    // The system's timer runs at about 16 ms unless asked for more: a reply
    // wait asks for 1 ms while it runs.
    if (on == fineTimer_) return;
    fineTimer_ = on;
    if (on)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}

void TForm1::ProcessMessages() {
    ++pumpDepth_;
    if (!DispatchPending() && !closePending_) {
        // Nothing pending: sleep until a message comes or the converter has
        // news. While an operation owns the link it also looks again after a
        // millisecond, for a device that cannot signal its bytes.
        HANDLE link = static_cast<HANDLE>(LinkEventHandle(DeviceHandle));
        const bool linkWait = LinkBusy != 0 || TargetOperationRunning();
        SetFineTimer(linkWait && !link);
        const DWORD woke = MsgWaitForMultipleObjectsEx(
            link ? 1 : 0, link ? &link : nullptr, linkWait ? kLinkPollMs : INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // The device takes what signalled it, so that the event does not
        // wake the next pass again.
        if (link && woke == WAIT_OBJECT_0) LinkService(DeviceHandle);
        DispatchPending();
    }
    --pumpDepth_;
    if (closePending_) WaitTicks = 0;
}

void TForm1::ShowSerialNumber(const std::string& text) { SetWindowTextW(Edit1, FromAnsi(text).c_str()); }

void TForm1::SetProgressMaximum(int maximum) { SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, maximum); }
void TForm1::SetProgressPosition(int position) {
    // A position outside the range leaves the bar where it is (the system's
    // bar would move to the nearer end).
    const int high = static_cast<int>(SendMessageW(ProgressBar1, PBM_GETRANGE, FALSE, 0));
    const int low = static_cast<int>(SendMessageW(ProgressBar1, PBM_GETRANGE, TRUE, 0));
    if (position < low || position > high) return;
    SendMessageW(ProgressBar1, PBM_SETPOS, position, 0);
}
int TForm1::ProgressPosition() { return static_cast<int>(SendMessageW(ProgressBar1, PBM_GETPOS, 0, 0)); }

bool TForm1::ChooseImageFile(std::string& path) {
    if (closePending_) return false;
    return RunImageFileDialog(Handle, path);
}

void TForm1::AppendMonitorLine(const std::string& bytes) {
    if (Form2) Form2->AppendLine(bytes);
}

void TForm1::Button1Click() {
    if (TargetOperationRunning() || closePending_) return;  // no write nested inside a running one
    const WriteOutcome outcome = ::Button1Click(*this);
    SetFineTimer(false);
    // Closing the window stops the write; the window is gone by the time
    // anyone would read it, so the board's state goes to standard error.
    if (outcome.result == WriteResult::Interrupted) {
        const BoardState board = BoardStateAfter(outcome);
        std::optional<uint32_t> programmedTo;
        if (outcome.stage >= WriteStage::Programming) programmedTo = outcome.programmedTo;
        std::fprintf(stderr, "h8sxwriter: the write was stopped by closing the window; the board is %s\n",
                     DescribeBoard(board, programmedTo).c_str());
        std::fflush(stderr);
    }
}

void TForm1::Button2Click() {
    if (MonitorView(*this) && Form2) Form2->ShowAndRaise();
}

void TForm1::Close() {
    if (pumpDepth_ > 0 || TargetOperationRunning()) {
        // An operation is waiting inside the pump: let it run out first.
        if (!closePending_) {
            closePending_ = true;
            StopRequested = 1;
            WaitTicks = 0;
            SetTimer(Handle, kCloseTimer, kCloseRetryMs, nullptr);
        }
        return;
    }
    Finish();
}

void TForm1::FinishPendingClose() {
    if (pumpDepth_ > 0 || TargetOperationRunning()) return;  // the timer comes again
    KillTimer(Handle, kCloseTimer);
    closePending_ = false;
    Finish();
}

void TForm1::Finish() {
    // The window goes from the screen and the loop ends; the window itself,
    // with its controls, lives until the program lets go of it.
    SetFineTimer(false);
    ShowWindow(Handle, SW_HIDE);
    if (!closed_) PostQuitMessage(0);
    closed_ = true;
}

bool TranslateWindowKeys(MSG& message) {
    for (HWND window : {Form1 ? Form1->Handle : nullptr, Form2 ? Form2->Handle : nullptr}) {
        if (!window || !IsWindow(window)) continue;
        if (message.hwnd == window || IsChild(window, message.hwnd)) return IsDialogMessageW(window, &message) != 0;
    }
    return false;
}
