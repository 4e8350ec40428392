// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/EventWait.h"

#include "cli/StopSignals.h"

#include <io.h>
#include <windows.h>
#include <algorithm>

intptr_t LinkWaitable(LinkHandle device) {
    void* h = LinkEventHandle(device);
    return h ? reinterpret_cast<intptr_t>(h) : kNoWaitable;
}

EventWaitResult WaitForEvents(intptr_t link, const std::vector<intptr_t>& inputs, std::chrono::nanoseconds timeout) {
    std::vector<HANDLE> handles;
    if (link != kNoWaitable) handles.push_back(reinterpret_cast<HANDLE>(link));
    const size_t firstInput = handles.size();
    for (intptr_t h : inputs) handles.push_back(reinterpret_cast<HANDLE>(h));
    // A stop request wakes the wait as a signal interrupts it on Linux.
    if (HANDLE stop = static_cast<HANDLE>(StopWakeHandle())) handles.push_back(stop);

    // Rounded up: a wait cut to 0 ms before a tick would spin until it.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    const DWORD waitMs = ms <= 0 ? 0 : static_cast<DWORD>(ms);

    EventWaitResult result;
    result.inputReady.assign(inputs.size(), false);
    if (handles.empty()) {
        Sleep(waitMs);
        return result;
    }
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, waitMs);
    if (woke >= WAIT_OBJECT_0 + handles.size()) return result;  // time-out or failure
    // The handle that ended the wait (an auto-reset one is reset by that),
    // and every other one that is signalled now.
    const size_t first = woke - WAIT_OBJECT_0;
    for (size_t k = 0; k < handles.size(); ++k) {
        if (k != first && WaitForSingleObject(handles[k], 0) != WAIT_OBJECT_0) continue;
        if (k < firstInput)
            result.linkReady = true;
        else if (k - firstInput < inputs.size())
            result.inputReady[k - firstInput] = true;
    }
    return result;
}

long WriteWhenReady(int fd, const char* data, size_t size, int) {
    const int w = _write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 65536)));
    return w < 0 ? -1 : w;
}
