// SPDX-License-Identifier: GPL-2.0-or-later
// Text at the boundary of the Windows API: the program keeps UTF-8
// everywhere, the system's wide calls take UTF-16.
//
// Contract
// - Widen and Narrow convert between UTF-8 and UTF-16; invalid sequences
//   become U+FFFD, nothing is dropped silently.
// - SystemMessage is the system's own text for an error code
//   (FormatMessage), on one line without the trailing period and line end;
//   "error N" when the system has no text for it.
// - QuotedArgument is one argument of a command line as the C runtime's
//   parser of a started program reads it back: as it is when it needs no
//   quotes, otherwise quoted with the backslashes before a quote doubled.
#pragma once

#include <cstdint>
#include <string>

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16);
std::string SystemMessage(uint32_t error);
std::wstring QuotedArgument(const std::wstring& arg);
