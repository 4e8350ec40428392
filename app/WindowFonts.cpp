// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/WindowFonts.h"

namespace {
// The proportional face name the layout uses, and the name that PGothicFont asks Qt for.
const char* const kPGothic = "ＭＳ Ｐゴシック";
const char* const kGothic = "ＭＳ ゴシック";

// Registers the substitutions once.
void InstallFontSubstitutes() {
    // The flag is set before the two inserts, so every call after the first returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitution(QString::fromUtf8(kPGothic), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QString::fromUtf8(kGothic), QStringLiteral("IPAGothic"));
}

}  // namespace

QFont PGothicFont(int pixels) {
    InstallFontSubstitutes();
    QFont f(QString::fromUtf8(kPGothic));
    f.setPixelSize(pixels);
    // The hint steers Qt's fallback when neither the named face nor its substitute is installed.
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont GothicFont(int pixels, bool bold) {
    InstallFontSubstitutes();
    QFont f(QString::fromUtf8(kGothic));
    f.setPixelSize(pixels);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setBold(bold);
    return f;
}
