// SPDX-License-Identifier: GPL-2.0-or-later
// The faces of the Win32 windows: "ＭＳ Ｐゴシック" (proportional) and
// "ＭＳ ゴシック" (fixed pitch), the Japanese Gothic faces of every
// Japanese-capable Windows; where a face is missing the system substitutes
// one of the same pitch.
//
// Contract
// - A FontChoice names a face, a character height in 96-dpi pixels, the weight
//   and the character set; MakeFont creates it at `dpi` (the caller deletes
//   it with DeleteObject).
#pragma once

#include "winapp/Win32.h"

enum class Face { PGothic, Gothic };

struct FontChoice {
    Face face = Face::PGothic;
    int pixels = 12;
    bool bold = false;
    BYTE charset = SHIFTJIS_CHARSET;
};

HFONT MakeFont(const FontChoice& font, int dpi);
