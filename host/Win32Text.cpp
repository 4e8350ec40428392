// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/Win32Text.h"

#include <windows.h>

std::wstring Widen(const std::string& utf8) {
    // Empty input returns at once instead of asking the API about zero bytes.
    if (utf8.empty()) return std::wstring();
    // The first call, with no output buffer, returns the length in UTF-16 units; the second fills
    // a string of exactly that length. The size is passed explicitly, so embedded NULs are kept
    // and no terminator is added.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return std::string();
    // Same two-pass pattern as Widen: first measure the UTF-8 length, then convert into a string
    // of that size.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A null pointer gives an empty string.
std::string Narrow(const wchar_t* utf16) { return utf16 ? Narrow(std::wstring(utf16)) : std::string(); }

std::string SystemMessage(uint32_t error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text; it is
    // freed with LocalFree below.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 ? Narrow(std::wstring(text, n)) : std::string();
    if (text) LocalFree(text);
    // One line: the system's texts end with ".\r\n" and may hold line ends.
    for (char& c : message)
        if (c == '\r' || c == '\n') c = ' ';
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

std::wstring QuotedArgument(const std::wstring& arg) {
    // Text without space, tab, newline, vertical tab or quote passes through unchanged; an empty
    // argument must be quoted so it is not lost.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote: there they are doubled plus one to escape the
        // quote, so the input a\"b becomes a\\\"b. Elsewhere they stay as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
