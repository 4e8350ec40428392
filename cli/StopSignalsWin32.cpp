// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/StopSignals.h"

#include <windows.h>
#include <atomic>

namespace {

std::atomic<int> gStopSignal{0};
HANDLE gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: gStopSignal = SIGINT; break;
    case CTRL_BREAK_EVENT: gStopSignal = SIGBREAK; break;
    default: gStopSignal = SIGTERM; break;
    }
    SetEvent(gWake);
    // After a close, log-off or shut-down the system ends the program as
    // soon as this returns: hold it while the program stops on its own (the
    // system allows about five seconds).
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(4500);
    return TRUE;
}

}  // namespace

struct StopSignals::Saved {};

StopSignals::StopSignals() {
    gStopSignal = 0;
    ResetEvent(gWake);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(OnControl, FALSE); }

int PendingStopSignal() { return gStopSignal; }

int TakeStopSignal() {
    ResetEvent(gWake);
    return gStopSignal.exchange(0);
}

void* StopWakeHandle() { return gWake; }

std::string StopSignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGBREAK: return "SIGBREAK";
    }
    return "signal " + std::to_string(signal);
}
