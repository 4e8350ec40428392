// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's resolution for the Win32 windows. The executable declares
// itself per-monitor DPI-aware in its manifest, so the system draws nothing
// blurred and leaves the scaling to the windows: they lay themselves out
// again when they move to a monitor of another resolution (WM_DPICHANGED).
//
// Contract
// - WindowDpi is the resolution of the monitor the window is on; DpiAt that
//   of the monitor at a screen point. Both fall back to the system's
//   resolution on systems older than the per-monitor functions (looked up at
//   run time, so the executable still starts there), and to 96.
// - OuterSize gives the outer size of a window of the given style whose
//   client area is `clientWidth` x `clientHeight` at `dpi`.
// - WorkArea is the area of the monitor at `point` that windows may use
//   (without the taskbar), or of the primary monitor when none is there.
#pragma once

#include "winapp/WindowPlace.h"

#include "winapp/Win32.h"

int WindowDpi(HWND window);
int DpiAt(POINT point);
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi);
PixelBox WorkArea(POINT point);
