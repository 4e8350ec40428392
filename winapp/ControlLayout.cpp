// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/ControlLayout.h"

#include <algorithm>
#include <cwchar>

namespace {

// All four fields must match, so FontFor shares one HFONT between controls only when face, size,
// weight and charset are all equal.
bool SameFont(const FontChoice& a, const FontChoice& b) {
    return a.face == b.face && a.pixels == b.pixels && a.bold == b.bold && a.charset == b.charset;
}

std::wstring TextOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    // GetWindowTextW returns the count it copied, 0 on failure; clamping keeps the resize argument
    // non-negative, so a failed read gives an empty text.
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// The width of a control's text in its font, in pixels at the current
// resolution.
int TextWidth(HWND control) {
    const std::wstring text = TextOf(control);
    const int length = static_cast<int>(text.size());
    HDC dc = GetDC(control);
    // Without a device context the width is 0, so Place keeps the box width.
    if (!dc) return 0;
    // The control's own font is selected so the measurement matches what WM_SETFONT gave it; the
    // previous font is put back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

}  // namespace

// Brushes exist only for entries given a background colour; every font handle was made by FontFor.
ControlLayout::~ControlLayout() {
    for (Entry& e : entries_)
        if (e.brush) DeleteObject(e.brush);
    for (Font& f : fonts_) DeleteObject(f.handle);
}

HWND ControlLayout::Add(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id,
                        const PixelBox& box, const FontChoice& font, COLORREF textColour, COLORREF background) {
    const DWORD exStyle = wcscmp(className, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0;
    const bool label = wcscmp(className, L"STATIC") == 0;
    // Labels lose their static type bits and become owner-drawn, so the parent receives
    // WM_DRAWITEM and DrawLabel paints them.
    if (label) style = (style & ~SS_TYPEMASK) | SS_OWNERDRAW;
    // The control is created with an empty rectangle; Place gives it its font, place and size
    // straight after.
    HWND control =
        CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    HBRUSH brush = background == kSystemColour ? nullptr : CreateSolidBrush(background);
    // A growLimit of 0 keeps the box width until Grow is called.
    entries_.push_back({control, label, box, font, textColour, background, brush, 0});
    Place(entries_.back());
    return control;
}

HFONT ControlLayout::FontFor(const FontChoice& font) {
    for (const Font& f : fonts_)
        if (SameFont(f.font, font)) return f.handle;
    // The cache holds fonts for the current dpi_ only, because Apply empties it when the
    // resolution changes.
    fonts_.push_back({font, MakeFont(font, dpi_)});
    return fonts_.back().handle;
}

void ControlLayout::Place(Entry& e) {
    const PixelBox at = ScaleToDpi(e.box, dpi_);
    SendMessageW(e.window, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(e.font)), FALSE);
    int width = at.width;
    // The width is the larger of box and text width, capped by the scaled limit; for example, with
    // box 100, text 130 and limit 120 at 96 dpi, the width is 120.
    if (e.growLimit > 0) width = std::min(std::max(width, TextWidth(e.window)), ScaleToDpi(e.growLimit, dpi_));
    MoveWindow(e.window, at.left, at.top, width, at.height, TRUE);
}

void ControlLayout::Apply(int dpi) {
    // A resolution of zero or below falls back to the layout's 96 dpi.
    if (dpi <= 0) dpi = kLayoutDpi;
    std::vector<Font> old;
    // The old fonts are set aside so that FontFor makes new ones; they are deleted only after
    // every control has received its new font.
    if (dpi != dpi_) old.swap(fonts_);
    dpi_ = dpi;
    for (Entry& e : entries_) Place(e);
    for (Font& f : old) DeleteObject(f.handle);
}

void ControlLayout::Grow(HWND control, int limit) {
    for (Entry& e : entries_) {
        if (e.window != control) continue;
        // The limit is clamped to at least 1 because 0 marks a control that keeps its width.
        e.growLimit = std::max(limit, 1);
        Place(e);
        // The control is repainted because an owner-drawn label does not repaint itself at its new
        // width.
        InvalidateRect(control, nullptr, TRUE);
    }
}

HBRUSH ControlLayout::Colours(HWND control, HDC dc) {
    for (const Entry& e : entries_) {
        if (e.window != control) continue;
        // With neither a text colour nor a brush, nullptr lets the window pass the message on.
        if (e.text == kSystemColour && !e.brush) return nullptr;
        if (e.text != kSystemColour) SetTextColor(dc, e.text);
        if (e.brush) {
            SetBkColor(dc, e.background);
            return e.brush;
        }
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return GetSysColorBrush(COLOR_BTNFACE);
    }
    return nullptr;
}

const PixelBox* ControlLayout::BoxOf(HWND control) const {
    for (const Entry& e : entries_)
        if (e.window == control) return &e.box;
    return nullptr;
}

bool ControlLayout::DrawLabel(const DRAWITEMSTRUCT& item) {
    const Entry* entry = nullptr;
    for (const Entry& e : entries_)
        if (e.window == item.hwndItem && e.label) entry = &e;
    if (!entry) return false;
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    // The label is filled first because the text below is drawn with a transparent background.
    FillRect(dc, &r, entry->brush ? entry->brush : GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring text = TextOf(item.hwndItem);
    const int length = static_cast<int>(text.size());
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, entry->text != kSystemColour ? entry->text : GetSysColor(COLOR_WINDOWTEXT));
    // Letters closer by whole pixels, at most one pixel at 96 dpi, until the
    // text fits.
    const int oldExtra = GetTextCharacterExtra(dc);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    const int overflow = size.cx - (r.right - r.left);
    if (overflow > 0 && length > 1) {
        // This is the overflow spread over the gaps between letters, rounded up; overflow 5 over
        // 11 letters gives (5+9)/10 = 1. The cap is one pixel scaled to dpi_ (2 at 192 dpi), so
        // wider text can still be cut off.
        const int closer = (overflow + length - 2) / (length - 1);
        SetTextCharacterExtra(dc, -std::min(closer, std::max(1, ScaleToDpi(1, dpi_))));
    }
    DrawTextW(dc, text.c_str(), length, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    // The character extra and the font are restored because the device context belongs to the
    // control.
    SetTextCharacterExtra(dc, oldExtra);
    SelectObject(dc, oldFont);
    return true;
}
