// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/FlashImage.h"

#include <cstring>

// Allocated once and left uninitialised; only bytes the readers write hold meaning.
FlashImage::FlashImage() : bytes_(new uint8_t[kFlashImageSize]) {}

void FlashImage::StoreTrailer() {
    uint8_t* trailer = bytes_.get() + ImageLength;
    // Sets all 128 bytes to 0xFF, then the nine marker characters overwrite trailer offsets 5 to
    // 13.
    std::memset(trailer, 0xFF, kTrailerSize);
    std::memcpy(trailer + kTrailerMarkerOffset, kTrailerMarker, kTrailerMarkerLength);
}
