// SPDX-License-Identifier: GPL-2.0-or-later
// The number of files and other system objects this process holds open, to
// show that an operation closes what it opened: the open descriptors on
// Linux, the process's handles on Windows. Only its changes mean something.
// One file per platform (OpenHandlesPosix.cpp, OpenHandlesWin32.cpp).
#pragma once

int OpenHandles();
