// SPDX-License-Identifier: GPL-2.0-or-later
// The standard descriptors 0, 1 and 2 held open before the program opens
// anything.
//
// A process started with one of them closed (`>&-`, `2>&-`, `<&-`, as
// daemons and some job runners start programs) would hand that number to the
// next file it opens: the flash file or the serial port would then receive
// the status messages, or be read as the monitor's keyboard.
//
// Contract
// - OpenStandardDescriptors opens /dev/null (read-only as 0, write-only as 1
//   and 2) on each of the three that is closed, and leaves open ones alone.
//   It is called first thing in main(), before any other file is opened.
//   On Windows it does the same with NUL for a standard stream that has no
//   handle behind it.
#pragma once

void OpenStandardDescriptors();
