// SPDX-License-Identifier: GPL-2.0-or-later
// The child controls of a Win32 window with their places, faces and colours
// at 96 dpi, laid out again at the window's resolution whenever it changes.
//
// Contract
// - Add creates a child control of a system class at its 96-dpi box with its
//   font and text colour (and, for labels, an optional background colour);
//   the window is laid out at the resolution given to Apply, which scales
//   every box and makes the fonts anew (the old ones are deleted once no
//   control uses them).
// - Labels (class "STATIC") are drawn here (DrawLabel, for WM_DRAWITEM):
//   their text on one line in their colours. A text wider than the label is
//   set with its letters up to a pixel closer, so that it is not cut off
//   where a substitute face runs a little wider than the layout's.
// - Grow widens a control to fit its text in its font, up to `limit` 96-dpi
//   pixels from its left edge, never narrower than its box; it is kept across
//   a change of resolution.
// - Colours answers WM_CTLCOLORSTATIC / WM_CTLCOLOREDIT for the controls it
//   made: it sets the text and background colours on the control's device
//   context and returns the brush of the background, or nullptr for a control
//   it does not know or gave no colours (the window then passes the message
//   on, and the system's colours apply).
// - The controls are destroyed with their parent; the fonts and brushes with
//   the ControlLayout.
#pragma once

#include "winapp/WindowFonts.h"
#include "winapp/WindowPlace.h"

#include "winapp/Win32.h"

#include <string>
#include <vector>

class ControlLayout {
public:
    static constexpr COLORREF kSystemColour = 0xFFFFFFFFu;

    ControlLayout() = default;
    ~ControlLayout();
    ControlLayout(const ControlLayout&) = delete;
    ControlLayout& operator=(const ControlLayout&) = delete;

    HWND Add(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id, const PixelBox& box,
             const FontChoice& font, COLORREF textColour = kSystemColour, COLORREF background = kSystemColour);
    void Apply(int dpi);
    void Grow(HWND control, int limit);
    HBRUSH Colours(HWND control, HDC dc);
    bool DrawLabel(const DRAWITEMSTRUCT& item);

    int Dpi() const { return dpi_; }
    const PixelBox* BoxOf(HWND control) const;

private:
    struct Entry {
        HWND window;
        bool label;
        PixelBox box;  // at 96 dpi
        FontChoice font;
        COLORREF text, background;
        HBRUSH brush;
        int growLimit;  // 0: keeps its width
    };
    struct Font {
        FontChoice font;
        HFONT handle;
    };

    HFONT FontFor(const FontChoice& font);
    void Place(Entry& entry);

    std::vector<Entry> entries_;
    std::vector<Font> fonts_;
    int dpi_ = kLayoutDpi;
};
