// SPDX-License-Identifier: GPL-2.0-or-later
// The one wait of the command line's event loop: until the converter has
// something new, a watched input is ready, a stop signal arrives, or the
// time is up. One file per platform: ppoll on descriptors on Linux,
// WaitForMultipleObjects on object handles on Windows.
//
// Contract
// - `link` is the converter's waitable (LinkEventFd on Linux, LinkEventHandle
//   on Windows; -1 / nullptr: none); `inputs` are watched inputs' waitables
//   (descriptors on Linux, handles on Windows).
// - The wait sleeps until one of them is ready or `timeout` has passed; a
//   stop signal (cli/StopSignals.h) cuts it short.
// - The result says whether the link woke it with something to take
//   (linkReady), with an error or hang-up instead (linkHung: waiting on it
//   again would wake at once), and which inputs are ready.
#pragma once

#include "link/Driver.h"

#include <chrono>
#include <cstdint>
#include <vector>

struct EventWaitResult {
    bool linkReady = false;
    bool linkHung = false;
    std::vector<bool> inputReady;
};

// The converter's waitable on this platform, or the "none" value.
intptr_t LinkWaitable(LinkHandle device);
constexpr intptr_t kNoWaitable = -1;

EventWaitResult WaitForEvents(intptr_t link, const std::vector<intptr_t>& inputs, std::chrono::nanoseconds timeout);

// Writes some of `data` to descriptor fd once it takes bytes without
// blocking, waiting at most `timeoutMs` (a stop signal cuts the wait short):
// the count written, 0 when none could be yet, -1 when the reader is gone or
// the descriptor failed. On Windows, where a pipe's room cannot be waited
// for, the write itself waits for the reader.
long WriteWhenReady(int fd, const char* data, size_t size, int timeoutMs);
