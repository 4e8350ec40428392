// SPDX-License-Identifier: GPL-2.0-or-later
// Text of the windows beyond UTF-8 and UTF-16 (host/Win32Text.h).
//
// Contract
// - DisplayLines turns the monitor's received bytes into the text of an edit
//   control: one character per byte (Latin-1), so every byte value shows as
//   some character, and each CR LF, lone CR and lone LF becomes CR LF, the
//   only line end an edit control breaks at.
// - FromAnsi reads text the system gives in its ANSI code page (the
//   converter's serial number).
#pragma once

#include "host/Win32Text.h"

#include <string>

std::wstring DisplayLines(const char* bytes, size_t length);
std::wstring FromAnsi(const std::string& text);
