// Text between the core's byte strings and the Win32 API's UTF-16.
//
// Contract
// - The core's messages and file paths are UTF-8 (Widen / Narrow). Invalid
//   UTF-8 turns into U+FFFD rather than being dropped.
// - The monitor's received bytes are one character each (Latin-1), so every
//   byte value shows as some character (FromBytes). DisplayLines does the
//   same for an edit control, where only CR LF breaks a line: each CR LF,
//   lone CR and lone LF becomes CR LF.
// - The serial number comes from the system in its ANSI code page (FromAnsi).
#pragma once

#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
std::wstring FromBytes(const char* bytes, size_t length);
std::wstring DisplayLines(const char* bytes, size_t length);
std::wstring FromAnsi(const std::string& text);
