// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/UtcTime.h"

#include <cstdio>

std::string UtcText(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string UtcNow() { return UtcText(std::time(nullptr)); }

bool ParseSinceDate(const std::string& text, std::string* out) {
    std::string t = text;
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) t.pop_back();
    if (t.size() > 10 && t[10] == ' ') t[10] = 'T';
    const char* pattern = t.size() == 10 ? "dddd-dd-dd" : t.size() == 16 ? "dddd-dd-ddTdd:dd" : "dddd-dd-ddTdd:dd:dd";
    if (t.size() != std::string(pattern).size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (pattern[i] == 'd' ? !digit : t[i] != pattern[i]) return false;
    }
    auto num = [&](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    if (num(5, 2) < 1 || num(5, 2) > 12 || num(8, 2) < 1 || num(8, 2) > 31) return false;
    if (t.size() > 10 && (num(11, 2) > 23 || num(14, 2) > 59)) return false;
    if (t.size() > 16 && num(17, 2) > 59) return false;
    if (t.size() == 10) t += "T00:00:00";
    if (t.size() == 16) t += ":00";
    *out = t + "Z";
    return true;
}
