// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/UserProgram.h"

#include <cstdio>
#include <cstring>

namespace {
const uint8_t kMarker[] = {'Q', 'X', 'A', '0', '6', '0', '2', '2', '0'};
constexpr size_t kLeadingFF = 5;
constexpr size_t kBlock = 128;
}  // namespace

FlashSummary SummarizeFlash(const uint8_t* flash, size_t length) {
    FlashSummary s;
    // The last trailer, searched from the end, gives the size.
    bool found = false;
    const size_t pattern = kLeadingFF + sizeof kMarker;
    // The loop starts at the last offset where the whole 14-byte pattern (5 + 9) fits and counts
    // down, so the first hit is the last trailer. A flash shorter than 14 bytes skips the loop.
    for (size_t i = length >= pattern ? length - pattern + 1 : 0; i-- > 0;) {
        // The marker is compared first. The five 0xFF bytes before it are checked only on a marker
        // match.
        if (std::memcmp(flash + i + kLeadingFF, kMarker, sizeof kMarker) != 0) continue;
        bool ff = true;
        for (size_t k = 0; k < kLeadingFF; ++k) ff = ff && flash[i + k] == 0xFF;
        if (ff) {
            // The size is the trailer's offset, so the trailer itself stays out of the sum.
            s.size = static_cast<uint32_t>(i);
            found = true;
            break;
        }
    }
    // Otherwise the end of the last block holding anything but 0xFF.
    if (!found) {
        for (size_t i = length; i-- > 0;) {
            if (flash[i] != 0xFF) {
                // This rounds up to the end of the block that holds the byte. A last non-0xFF byte
                // at 300 gives (300/128 + 1) * 128 = 384; the result is capped at length when the
                // last block is partial.
                size_t end = (i / kBlock + 1) * kBlock;
                s.size = static_cast<uint32_t>(end < length ? end : length);
                break;
            }
        }
    }
    uint32_t sum = 0;
    for (size_t i = 0; i < s.size; ++i) sum += flash[i];
    s.sum = static_cast<uint16_t>(sum);
    return s;
}

std::string UserProgramBanner(const FlashSummary& summary) {
    char line[80];
    std::snprintf(line, sizeof line, "H8SX/1622 user program: %u bytes, sum 0x%04X\r\n",
                  static_cast<unsigned>(summary.size), static_cast<unsigned>(summary.sum));
    return line;
}
