// SPDX-License-Identifier: GPL-2.0-or-later
// Bit rates of a tty through the kernel's termios2 interface (TCGETS2 and
// TCSETS2), which carries the rate as a number: with BOTHER any rate reaches
// the driver as asked, not only the ones the Bnnn constants name.
//
// This lives apart from the rest of the tty backend because the kernel's
// <asm/termbits.h>, which declares termios2, clashes with the C library's
// <termios.h>; nothing here needs either header.
//
// Contract
// - SetTtyRate sets `rate` as the input and the output rate of the tty `fd`,
//   leaving every other setting alone: as its Bnnn constant when one names it
//   exactly (so drivers and programs that only know those keep seeing them),
//   otherwise as BOTHER with the number. It returns 0, or the errno of the
//   failed call (EINVAL for rate 0, which would hang the line up).
// - GetTtyRate stores the output rate the tty reports now, as a number for a
//   Bnnn setting too; it returns 0 or the errno. A driver that had to round a
//   rate may report the rounded one here, and one that could not set it at
//   all the rate it fell back to. On a pseudo-terminal either end reads the
//   same rate.
#pragma once

#include "link/RateRounding.h"

#include <cstdint>

int SetTtyRate(int fd, uint32_t rate);
int GetTtyRate(int fd, uint32_t* rate);
