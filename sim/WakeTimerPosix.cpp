// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/WakeTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <cerrno>

// The timer is non-blocking, so Take returns at once when nothing has expired. A failed create
// leaves timer_ at -1, which the destructor skips.
WakeTimer::WakeTimer() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

WakeTimer::~WakeTimer() {
    if (timer_ >= 0) ::close(static_cast<int>(timer_));
}

void WakeTimer::Arm(int64_t micros) {
    if (micros < 1) micros = 1;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    // Example: 2500000 us splits into 2 s and 500000000 ns.
    expiry.it_value.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
    ::timerfd_settime(static_cast<int>(timer_), 0, &expiry, nullptr);
}

void WakeTimer::Disarm() {
    // An all-zero it_value disarms a timerfd.
    itimerspec none{};
    ::timerfd_settime(static_cast<int>(timer_), 0, &none, nullptr);
}

void WakeTimer::Take() {
    uint64_t expirations = 0;
    // Reading the 8-byte expiry count clears readability. The read is retried only on EINTR;
    // EAGAIN on an unexpired timer just returns.
    while (::read(static_cast<int>(timer_), &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
}

int WakeTimer::Fd() const { return static_cast<int>(timer_); }
void* WakeTimer::Handle() const { return nullptr; }
