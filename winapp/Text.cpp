#include "winapp/Text.h"

#include <windows.h>

namespace {

std::wstring Convert(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return FromBytes(text.data(), text.size());
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

std::wstring Widen(const std::string& utf8) { return Convert(CP_UTF8, utf8); }

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring FromBytes(const char* bytes, size_t length) {
    std::wstring wide(length, L'\0');
    for (size_t i = 0; i < length; ++i) wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return wide;
}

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

std::wstring FromAnsi(const std::string& text) { return Convert(CP_ACP, text); }
