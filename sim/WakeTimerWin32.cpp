// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/WakeTimer.h"

#include <windows.h>

// A synchronization timer: a wait that it satisfies resets it, and so does
// Take.
WakeTimer::WakeTimer() : timer_(reinterpret_cast<intptr_t>(CreateWaitableTimerW(nullptr, FALSE, nullptr))) {}

WakeTimer::~WakeTimer() {
    if (timer_) CloseHandle(reinterpret_cast<HANDLE>(timer_));
}

void WakeTimer::Arm(int64_t micros) {
    if (micros < 1) micros = 1;
    LARGE_INTEGER due;
    due.QuadPart = -micros * 10;  // relative, in 100 ns steps
    SetWaitableTimer(reinterpret_cast<HANDLE>(timer_), &due, 0, nullptr, nullptr, FALSE);
}

void WakeTimer::Disarm() { CancelWaitableTimer(reinterpret_cast<HANDLE>(timer_)); }

void WakeTimer::Take() { WaitForSingleObject(reinterpret_cast<HANDLE>(timer_), 0); }

int WakeTimer::Fd() const { return -1; }
void* WakeTimer::Handle() const { return reinterpret_cast<void*>(timer_); }
