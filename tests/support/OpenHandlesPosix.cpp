// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/OpenHandles.h"

#include <fcntl.h>

// Probes descriptors 0 to 4095 with F_GETFD; any at 4096 or above go uncounted.
int OpenHandles() {
    int n = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}
