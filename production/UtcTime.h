// SPDX-License-Identifier: GPL-2.0-or-later
// Times as the production record writes them: UTC, ISO 8601, to the second
// ("2026-12-13T01:30:00Z"), so that texts sort as the times do.
//
// Contract
// - ParseSinceDate accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" and
//   "YYYY-MM-DDTHH:MM:SS", each optionally ending in 'Z' (a space may stand
//   for the 'T'), and gives the record's form of that moment; false for
//   anything else, a month 13 or a day 32 included.
#pragma once

#include <ctime>
#include <string>

std::string UtcText(std::time_t t);
std::string UtcNow();
bool ParseSinceDate(const std::string& text, std::string* out);
