// SPDX-License-Identifier: GPL-2.0-or-later
// SIGINT, SIGTERM and SIGHUP as a request to stop, for the commands that end
// cleanly instead of dying at once. On Windows the console's control events
// stand for them: Ctrl-C is SIGINT, Ctrl-Break SIGBREAK, and closing the
// console, logging off or shutting down SIGTERM.
//
// Contract
// - While a StopSignals lives, each of the three signals only records its
//   number (the last one wins) and interrupts the system call it arrives in
//   (no SA_RESTART), so a wait in poll() or ppoll() returns at once with
//   EINTR. On Windows the handler sets StopWakeHandle's event instead, which
//   the event loops wait on too; a closing console gives the program a few
//   seconds to stop cleanly before the system ends it. The previous handlers
//   come back when it goes.
// - PendingStopSignal() is the recorded signal, 0 when none arrived since
//   the StopSignals was made (or since TakeStopSignal took it).
// - ExitStatusOfSignal gives the shell's status for it: 128 + the number
//   (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
#pragma once

#include <csignal>
#include <memory>
#include <string>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

int PendingStopSignal();
// The recorded signal, which is cleared: a second Ctrl-C is seen again.
int TakeStopSignal();
constexpr int ExitStatusOfSignal(int signal) { return 128 + signal; }
// On Windows: an event object signalled when a stop arrives, for waits to
// include; reset by TakeStopSignal. nullptr elsewhere.
void* StopWakeHandle();
// "SIGINT", "SIGTERM", "SIGHUP" (Windows: "SIGBREAK"), else "signal N".
std::string StopSignalName(int signal);
