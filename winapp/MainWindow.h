// SPDX-License-Identifier: GPL-2.0-or-later
// The main window "Q.X.A" (Form1) on the Win32 API: heading, status line,
// FWRITE, progress bar, Sound option, serial number and VIEW, and the
// 100 ms Timer1 that is the clock of every wait.
//
// Contract
// - Controls sit at fixed client coordinates drawn at 96 dpi and scaled by
//   the monitor's resolution (again when the window moves to a monitor of
//   another one); the client area is 297 x 195 at 96 dpi. The window goes
//   to 260, 274 (scaled likewise), moved inside the monitor's work area when
//   it would run past it.
// - Timer1 (SetTimer) runs from creation and calls the tick
//   (session/Session.h). Show() shows the window and then, before any tick,
//   runs FormShow (session/Connection.h) once, using `Places` for the
//   settings file.
// - ProcessMessages dispatches every pending message (PeekMessage) and
//   returns; with none pending it first sleeps until one comes (a tick, user
//   input) or the converter signals bytes (LinkEventHandle; the device then
//   takes them with LinkService). While an operation owns the link it sleeps
//   at most a millisecond, so that a wait polling a converter that cannot
//   signal still sees its reply without delay. Idle, it costs no CPU.
// - RunMessageLoop is the application's loop; it returns the exit code once
//   the main window is gone.
// - Closing the window while an operation waits inside ProcessMessages: the
//   close is remembered and StopRequested set; from then on every pass of
//   the pump returns at once with WaitTicks 0 (so the operation runs out
//   quickly, as on a silent target) and the file dialog counts as cancelled;
//   once the operation has returned to the main loop the window closes and
//   the application ends. A closed window is hidden and ends the loop
//   (RunMessageLoop returns); it is destroyed with the TForm1. A stopped write leaves the board in boot mode and
//   says so on standard error.
// - FWRITE is ignored while a write or a restart of the target is running.
#pragma once

#include "core/FormCore.h"
#include "session/Connection.h"
#include "winapp/ControlLayout.h"

#include "winapp/Win32.h"

class TForm1 : public FormCore {
public:
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle = nullptr;
    // Controls, in the order of the layout.
    HWND Label1 = nullptr;
    HWND label2 = nullptr;
    HWND Label3 = nullptr;
    HWND Button1 = nullptr;
    HWND ProgressBar1 = nullptr;
    HWND Label4 = nullptr;
    HWND Button2 = nullptr;
    HWND Label5 = nullptr;
    HWND Edit1 = nullptr;
    HWND Label6 = nullptr;
    HWND CheckBox1 = nullptr;

    // Where FormShow looks for the settings file.
    SettingsPlaces Places;

    // Shows the window; the first time, the start-up connection follows.
    void Show();
    int RunMessageLoop();

    // The FormCore host interface.
    void ShowStatus(const std::string& text) override;
    bool SoundTicked() override;
    void SystemBeep() override;
    void ProcessMessages() override;
    void ShowSerialNumber(const std::string& text) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    int ProgressPosition() override;
    bool ChooseImageFile(std::string& path) override;
    void AppendMonitorLine(const std::string& bytes) override;

    void Button1Click();
    void Button2Click();

    bool ClosePending() const { return closePending_; }

private:
    template <class Form>
    friend LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Close();
    void FinishPendingClose();
    void Finish();
    bool DispatchPending();
    SIZE Relayout(int dpi);
    void SetFineTimer(bool on);

    ControlLayout layout_;
    bool shown_ = false;
    bool closePending_ = false;
    bool closed_ = false;  // the loop was told to end
    int pumpDepth_ = 0;
    bool fineTimer_ = false;
};

extern TForm1* Form1;

// Hands a message to the dialog navigation of the two windows (Tab, Enter,
// Space on the focused control); true when it was taken.
bool TranslateWindowKeys(MSG& message);
