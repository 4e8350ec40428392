// SPDX-License-Identifier: GPL-2.0-or-later
// How far a converter may round a bit rate, for every serial backend: each
// sets a rate, reads back what the driver took, and refuses a rate that came
// back as another one.
#pragma once

#include <cstdint>

// Whether a rate the driver reports back after `asked` was set is the
// converter's own rounding of it rather than a different rate: within 3 %.
//
// Why 3 %: an FTDI converter divides 3 MHz by a divisor in eighths (FT232R:
// 3,000,000 / (d + f/8)), which lands within 0.8 % of any rate up to
// 390,625 bit/s and within 3 % up to about 1.5 Mbit/s. A receiver samples each
// bit in its middle, so over a 10-bit frame the two ends of the line may
// differ by about 5 % in all before the stop bit is read wrongly; 3 % from the
// converter leaves the rest for the target's clock. Anything farther off is
// not rounding but a rate the driver could not set (ftdi_sio then falls back
// to 9600 bit/s) and would garble every byte.
bool RateWithinRounding(uint32_t asked, uint32_t got);
