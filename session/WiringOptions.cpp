// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/WiringOptions.h"

#include "host/Files.h"

namespace {

constexpr size_t kMaxOptionsBytes = 64 * 1024;

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    // Both ends are cut at once: "  lines=x \r" gives "lines=x", and a line holding only spaces,
    // tabs and CRs gives an empty string, which the caller skips.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ParseResetMs(const std::string& text, uint32_t* ms) {
    // With at most five digits and nothing but digits, stoul can neither throw nor overflow, so
    // only the range check below remains; "00300" reads as 300, while "-1", "+3", "1e3" and "" are
    // refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::stoul(text);
    if (v > kMaxResetMs) return false;
    *ms = static_cast<uint32_t>(v);
    return true;
}

void ReadWiringOptions(const std::string& text, LineWiring* wiring, std::vector<std::string>* problems) {
    size_t at = 0;
    // Every line counts, blank and comment lines included, so "line N" in a problem matches the
    // line in the file.
    for (int number = 1; at < text.size(); ++number) {
        const size_t end = text.find('\n', at);
        const std::string line = Trimmed(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // A last line without a newline moves at to text.size() and ends the loop; a trailing
        // newline adds no extra empty line.
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const size_t eq = line.find('=');
        // Without '=' the key is the whole line and falls to the else branch; keys are compared
        // exactly, and only the line's ends are trimmed, so "lines = x" has the key "lines " and
        // is reported.
        const std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
        std::string error;
        if (eq != std::string::npos && key == "lines") {
            if (!ParseLineWiring(value, wiring, &error)) problems->push_back(where + "lines: " + error);
        } else if (eq != std::string::npos && key == "reset-ms") {
            if (!ParseResetMs(value, &wiring->resetMs))
                problems->push_back(where + "reset-ms: '" + value + "' is not a number of milliseconds from 0 to " +
                                    std::to_string(kMaxResetMs));
        } else {
            problems->push_back(where + "'" + line + "' is not lines=... or reset-ms=...");
        }
    }
}

void LoadWiringOptions(const std::string& path, LineWiring* wiring, std::vector<std::string>* problems) {
    std::string text;
    // Only Missing returns early; NotRegular and Unreadable add a problem without a line number
    // and then still hand text to ReadWiringOptions.
    switch (ReadRegularFile(path, kMaxOptionsBytes, &text)) {
    case FileRead::Missing: return;
    case FileRead::NotRegular: problems->push_back("not a regular file"); break;
    case FileRead::Unreadable: problems->push_back(std::string("cannot be read")); break;
    case FileRead::Read: break;
    }
    ReadWiringOptions(text, wiring, problems);
}
