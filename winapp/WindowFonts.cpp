// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/WindowFonts.h"

#include "winapp/WindowPlace.h"

namespace {
const wchar_t* const kPGothic = L"ＭＳ Ｐゴシック";
const wchar_t* const kGothic = L"ＭＳ ゴシック";
}  // namespace

HFONT MakeFont(const FontChoice& font, int dpi) {
    const bool fixed = font.face == Face::Gothic;
    // A negative height asks for the character height, without the leading.
    return CreateFontW(-ScaleToDpi(font.pixels, dpi), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       font.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       static_cast<BYTE>((fixed ? FIXED_PITCH : VARIABLE_PITCH) | FF_MODERN),
                       fixed ? kGothic : kPGothic);
}
