// SPDX-License-Identifier: GPL-2.0-or-later
// A one-shot timer that an event loop can wait on with the converter's
// other events: a timer descriptor on Linux (readable when it expires), a
// waitable timer object on Windows (signalled when it expires). The
// simulated board on real time wakes its host with it.
//
// Contract
// - Arm(micros) makes it expire that many microseconds from now (at least
//   one); Disarm stops it. Either replaces any earlier setting.
// - Take() acknowledges an expiry, so a level-triggered wait does not wake
//   again for it.
// - Fd() is the descriptor (-1 on Windows), Handle() the object (nullptr
//   elsewhere).
#pragma once

#include <cstdint>

class WakeTimer {
public:
    WakeTimer();
    ~WakeTimer();
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    void Arm(int64_t micros);
    void Disarm();
    void Take();
    int Fd() const;
    void* Handle() const;

private:
    intptr_t timer_;
};
