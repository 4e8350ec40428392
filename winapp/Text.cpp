// SPDX-License-Identifier: GPL-2.0-or-later
#include "winapp/Text.h"

#include "winapp/Win32.h"

// Each byte becomes the wchar_t of the same value. A CR directly followed by LF is consumed as one
// pair, so "a\r\nb" gives one CR LF, while "\n\r" gives two.
std::wstring DisplayLines(const char* bytes, size_t length) {
    std::wstring wide;
    wide.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < length && bytes[i + 1] == '\n') ++i;
            wide += L"\r\n";
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return wide;
}

std::wstring FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    // When the code page cannot convert the text (length zero or less), the bytes are shown one
    // per character, with line ends rewritten as in DisplayLines.
    if (length <= 0) return DisplayLines(text.data(), text.size());
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}
