// SPDX-License-Identifier: GPL-2.0-or-later
// The arithmetic of the Win32 windows' places and sizes, free of the Win32
// API so that it is tested on every platform.
//
// Contract
// - The layouts are drawn in pixels at 96 dpi. ScaleToDpi turns such a
//   length into pixels at `dpi`, rounded to the nearest (96 dpi gives the
//   same length back, 144 dpi one and a half times it).
// - PlaceInside returns the top-left corner for a window whose outer
//   rectangle at its given place is `frame`: unchanged when it lies inside
//   `area`; otherwise shifted left or up (and, if it starts before the area,
//   right or down) only as far as needed. A window larger than the area
//   keeps its top-left corner at the area's. An empty area moves nothing.
#pragma once

struct PixelPoint {
    int x = 0, y = 0;
    bool operator==(const PixelPoint& o) const { return x == o.x && y == o.y; }
};

struct PixelBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelBox& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

constexpr int kLayoutDpi = 96;

int ScaleToDpi(int pixels, int dpi);
PixelBox ScaleToDpi(const PixelBox& box, int dpi);

PixelPoint PlaceInside(const PixelBox& frame, const PixelBox& area);
