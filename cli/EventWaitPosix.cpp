// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/EventWait.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

// On Linux the waitable is the link's event descriptor as LinkEventFd gives it; a negative one
// counts as none.
intptr_t LinkWaitable(LinkHandle device) { return LinkEventFd(device); }

EventWaitResult WaitForEvents(intptr_t link, const std::vector<intptr_t>& inputs, std::chrono::nanoseconds timeout) {
    std::vector<pollfd> fds;
    // The link, when present, is always fds[0]; the inputs follow from firstInput in their given
    // order.
    if (link >= 0) fds.push_back({static_cast<int>(link), POLLIN, 0});
    const size_t firstInput = fds.size();
    for (intptr_t fd : inputs) fds.push_back({static_cast<int>(fd), POLLIN, 0});

    // A negative timeout polls without sleeping; 250 ms becomes {0 s, 250000000 ns}.
    const auto ns = timeout.count() > 0 ? timeout.count() : 0;
    timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // A stop signal interrupts the wait (EINTR): the result is then empty.
    const int ready = ::ppoll(fds.data(), fds.size(), &wait, nullptr);

    EventWaitResult result;
    result.inputReady.assign(inputs.size(), false);
    // A time-out (0) or an interrupted or failed poll (-1) leaves every flag false.
    if (ready <= 0) return result;
    if (link >= 0 && fds[0].revents != 0) {
        // Error or hang-up without POLLIN is linkHung, since polling again would wake at once.
        if (fds[0].revents & POLLIN)
            result.linkReady = true;
        else
            result.linkHung = true;
    }
    // Any revents, hang-up included, marks an input ready so its handler sees the end.
    for (size_t k = firstInput; k < fds.size(); ++k) result.inputReady[k - firstInput] = fds[k].revents != 0;
    return result;
}

long WriteWhenReady(int fd, const char* data, size_t size, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // An interrupt counts as nothing written yet, so the caller can retry.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    // A reader that is gone yields -1 without a write being tried.
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    // Writable means room for at least PIPE_BUF bytes: a write of no more
    // does not block.
    const ssize_t w = ::write(fd, data, std::min<size_t>(size, PIPE_BUF));
    if (w < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    return static_cast<long>(w);
}
