// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/OpenHandles.h"

#include <windows.h>

// Returns the count GetProcessHandleCount reports; if that call fails, n stays 0.
int OpenHandles() {
    DWORD n = 0;
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return static_cast<int>(n);
}
