// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/WindowPlace.h"

#include <algorithm>
#include <cstdint>

namespace {

// The span is first pulled back so that its end meets the area's end, then pushed to the area's
// start if that left it before it. For example, start 900 and length 300 in an area of 0 to 1024
// gives 724.
int Fit(int start, int length, int areaStart, int areaLength) {
    const int end = areaStart + areaLength;
    if (start + length > end) start = end - length;
    return std::max(start, areaStart);
}

}  // namespace

int ScaleToDpi(int pixels, int dpi) {
    // A dpi of zero or below counts as 96, so the length comes back unchanged.
    if (dpi <= 0) dpi = kLayoutDpi;
    // The product is kept in 64 bits so that it cannot overflow int. For example, 25 at 144 dpi is
    // 3600, and (3600 + 48) / 96 gives 38.
    const int64_t scaled = static_cast<int64_t>(pixels) * dpi;
    // Rounded half away from zero, as MulDiv does.
    return static_cast<int>(scaled >= 0 ? (scaled + kLayoutDpi / 2) / kLayoutDpi
                                        : -((-scaled + kLayoutDpi / 2) / kLayoutDpi));
}

PixelBox ScaleToDpi(const PixelBox& box, int dpi) {
    return {ScaleToDpi(box.left, dpi), ScaleToDpi(box.top, dpi), ScaleToDpi(box.width, dpi),
            ScaleToDpi(box.height, dpi)};
}

PixelPoint PlaceInside(const PixelBox& frame, const PixelBox& area) {
    if (area.width <= 0 || area.height <= 0) return {frame.left, frame.top};
    return {Fit(frame.left, frame.width, area.left, area.width), Fit(frame.top, frame.height, area.top, area.height)};
}
