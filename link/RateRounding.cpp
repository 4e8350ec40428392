// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/RateRounding.h"

bool RateWithinRounding(uint32_t asked, uint32_t got) {
    const uint64_t difference = asked > got ? asked - got : got - asked;
    // Widened to 64 bits so ×100 cannot overflow: asked 115200, got 117647 gives 244700 ≤ 345600,
    // accepted.
    return difference * 100 <= uint64_t{asked} * 3;
}
