// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/StopSignals.h"

namespace {

// Written only by the handler and read by the main flow; volatile sig_atomic_t keeps that store
// well defined inside a signal handler. Zero means no stop.
volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int sig) { gStopSignal = sig; }

}  // namespace

struct StopSignals::Saved {
    struct sigaction oldInt {
    }, oldTerm{}, oldHup{};
};

StopSignals::StopSignals() : saved_(new Saved) {
    gStopSignal = 0;
    // Zero-initialised, so sa_flags carries no SA_RESTART and a blocked system call fails with
    // EINTR when one of the signals arrives.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &saved_->oldInt);
    ::sigaction(SIGTERM, &sa, &saved_->oldTerm);
    ::sigaction(SIGHUP, &sa, &saved_->oldHup);
}

// Puts back the handlers saved at construction.
StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &saved_->oldInt, nullptr);
    ::sigaction(SIGTERM, &saved_->oldTerm, nullptr);
    ::sigaction(SIGHUP, &saved_->oldHup, nullptr);
}

int PendingStopSignal() { return gStopSignal; }

int TakeStopSignal() {
    const int sig = gStopSignal;
    gStopSignal = 0;
    return sig;
}

void* StopWakeHandle() { return nullptr; }

std::string StopSignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}
