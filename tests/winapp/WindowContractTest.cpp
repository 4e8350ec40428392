// SPDX-License-Identifier: GPL-2.0-or-later
// The windows' shared host-interface tests (support/WindowContract.h) run
// against the Win32 window (under Wine on Linux).
#include "support/WindowContract.h"
#include "winapp/MainWindow.h"
#include "winapp/MonitorWindow.h"

#include <commctrl.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>

namespace {

std::string Utf8(const std::wstring& text) {
    std::string out;
    if (text.empty()) return out;
    // The first call, with no buffer, returns the number of UTF-8 bytes needed, and the second
    // call fills exactly that many. The length is passed explicitly, so no terminator is
    // converted. The empty case returns early because a zero length would make the call fail.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    // One extra place leaves room for the terminator; the resize then keeps only the characters
    // actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return Utf8(text);
}

// A folder of its own under the system's temporary folder, removed with its
// files.
struct TempFolder {
    std::string path;
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, base);
        // The search starts from the process id × 1000 plus the tick count's last three digits, so
        // test processes running side by side start apart. On a name clash it tries the next
        // number; any other error gives up and leaves path empty.
        for (unsigned n = GetCurrentProcessId() * 1000u + GetTickCount() % 1000u;; ++n) {
            const std::wstring candidate = std::wstring(base) + L"h8win-" + std::to_wstring(n);
            if (CreateDirectoryW(candidate.c_str(), nullptr)) {
                wide_ = candidate;
                path = Utf8(candidate);
                return;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
    }
    ~TempFolder() {
        if (wide_.empty()) return;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((wide_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            // Only files directly inside are deleted. DeleteFileW fails on "." and "..", and
            // RemoveDirectoryW succeeds only on an empty folder.
            do DeleteFileW((wide_ + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(wide_.c_str());
    }

private:
    std::wstring wide_;
};

// Actions run from the loop by a thread timer.
std::map<UINT_PTR, std::function<void()>>& Scheduled() {
    // A function-local static, so RunScheduled, a plain callback, can reach the actions by timer
    // id.
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

void CALLBACK RunScheduled(HWND, UINT, UINT_PTR id, DWORD) {
    // Thread timers repeat, so each one is killed before its action runs once. The action is moved
    // out and erased first, so it may schedule further actions while it runs.
    KillTimer(nullptr, id);
    auto it = Scheduled().find(id);
    if (it == Scheduled().end()) return;
    std::function<void()> action = std::move(it->second);
    Scheduled().erase(it);
    action();
}

class WinWindowDriver {
public:
    using TempFolder = ::TempFolder;

    ~WinWindowDriver() {
        // Pending timers are killed so that no action runs after this driver is gone. The monitor
        // is reset before the main window it was built on.
        for (auto& [id, action] : Scheduled()) KillTimer(nullptr, id);
        Scheduled().clear();
        monitor_.reset();
        main_.reset();
        // What the closed window left in the queue (its WM_QUIT) goes with it.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Create(const std::string& settingsDir) {
        main_ = std::make_unique<TForm1>();
        main_->Places = SettingsPlaces{settingsDir, ""};
        // These globals are set to the windows this driver owns.
        Form1 = main_.get();
        monitor_ = std::make_unique<TForm2>(*main_);
        Form2 = monitor_.get();
    }
    FormCore& Form() { return *main_; }
    void Show() { main_->Show(); }
    void RunFor(int ms) {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The close posts WM_QUIT; it is dropped here so the pump keeps running until ms
                // have passed.
                if (msg.message == WM_QUIT) continue;
                // Messages that TranslateWindowKeys reports as handled are not dispatched.
                if (TranslateWindowKeys(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // Unsigned subtraction stays correct across a tick-count wrap.
            const DWORD spent = GetTickCount() - start;
            if (spent >= static_cast<DWORD>(ms)) return;
            // This sleeps until input arrives or the rest of ms runs out. MWMO_INPUTAVAILABLE also
            // wakes it for input already queued but not yet removed.
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms) - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
    void After(int ms, std::function<void()> action) {
        // A null window with id 0 makes the system pick a new timer id. The action runs only while
        // some loop dispatches messages, whether RunFor or the form's own waits.
        const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), RunScheduled);
        Scheduled()[id] = std::move(action);
    }
    void RequestClose() {
        // SendMessageW handles the close synchronously. IsWindow skips the call once the window
        // has been destroyed.
        if (IsWindow(main_->Handle)) SendMessageW(main_->Handle, WM_CLOSE, 0, 0);
    }
    bool MainWindowOpen() { return IsWindow(main_->Handle) && IsWindowVisible(main_->Handle); }
    std::string Status() { return TextOf(main_->Label3); }
    std::string SerialField() { return TextOf(main_->Edit1); }
    void SetSound(bool ticked) { Click(main_->CheckBox1, ticked); }
    // PBM_GETRANGE with FALSE returns the upper limit.
    int ProgressMaximum() { return static_cast<int>(SendMessageW(main_->ProgressBar1, PBM_GETRANGE, FALSE, 0)); }
    void ClickFwrite() { Click(main_->Button1); }
    void ClickView() { Click(main_->Button2); }
    bool MonitorShown() { return IsWindowVisible(monitor_->Handle) != 0; }
    void CloseMonitor() { SendMessageW(monitor_->Handle, WM_CLOSE, 0, 0); }
    void ClickMonitorButton(int n) { Click(monitor_->Button[n]); }
    void SetSmallLetter(bool ticked) { Click(monitor_->CheckBox1, ticked); }
    std::string MonitorText() {
        // The edit control separates lines with "\r\n"; dropping each '\r' leaves the "\n" joins
        // the shared tests expect.
        std::string text = TextOf(monitor_->Memo1), out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }

private:
    // A click as the control reports it to its window (BN_CLICKED); a check
    // box is ticked or cleared first.
    static void Click(HWND control, int tick = -1) {
        // A tick of −1 leaves the check state alone; otherwise the box is set first, as a user's
        // click would do, before BN_CLICKED is sent synchronously to the parent.
        if (tick >= 0) SendMessageW(control, BM_SETCHECK, tick ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    }

    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TForm2> monitor_;
};

}  // namespace

// This runs every test registered in WindowContract against this driver, under the prefix Win32.
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowContract, WinWindowDriver);
