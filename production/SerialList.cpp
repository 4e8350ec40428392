// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/SerialList.h"

#include <map>

namespace {

constexpr size_t kMaxValueBytes = 64;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One ':' or '-' anywhere makes the whole line separated. Every byte after the first must then
// follow exactly one separator, so "00:1B-2C" passes while "001B:2C" and a trailing "00:" are
// refused. An unseparated run of odd length fails at its last digit. The result must hold 1 to
// kMaxValueBytes bytes.
bool ParseValue(const std::string& line, std::vector<uint8_t>* bytes) {
    bytes->clear();
    const bool separated = line.find_first_of(":-") != std::string::npos;
    size_t i = 0;
    while (i < line.size()) {
        if (separated && !bytes->empty()) {
            if (line[i] != ':' && line[i] != '-') return false;
            ++i;
        }
        if (i + 2 > line.size()) return false;
        const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
        i += 2;
    }
    return !bytes->empty() && bytes->size() <= kMaxValueBytes;
}

}  // namespace

// Gives each list value's `text` in one form, upper case with ':' between bytes, whatever way the
// line wrote it.
std::string HexBytesText(const std::vector<uint8_t>& bytes) {
    std::string t;
    for (uint8_t b : bytes) {
        if (!t.empty()) t += ':';
        t += "0123456789ABCDEF"[b >> 4];
        t += "0123456789ABCDEF"[b & 15];
    }
    return t;
}

bool ParseSerialList(const std::string& content, const std::string& name, std::vector<SerialListValue>* out,
                     std::string* error) {
    std::vector<SerialListValue> values;
    // Keyed on the parsed bytes, so "00:1b" and "001B" on two lines count as duplicates.
    std::map<std::vector<uint8_t>, size_t> seen;  // value -> its line
    // lineNo counts every line, skipped ones too, so messages name the file's real line.
    size_t lineNo = 0, at = 0;
    while (at < content.size()) {
        // A last line without '\n' ends at the content's end; `at` then passes the size and the
        // loop stops.
        const size_t nl = std::min(content.find('\n', at), content.size());
        std::string line = content.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        const std::string where = name + " line " + std::to_string(lineNo) + ": ";
        SerialListValue v;
        if (!ParseValue(line, &v.bytes)) {
            *error = where + "'" + line + "' is not a value of hex bytes (e.g. 00:1B:2C:3D:4E:5F or 001B2C3D4E5F)";
            return false;
        }
        // The first accepted value fixes the length that every later value must have.
        if (!values.empty() && v.bytes.size() != values.front().bytes.size()) {
            *error = where + std::to_string(v.bytes.size()) + " bytes, but the list's first value has " +
                     std::to_string(values.front().bytes.size());
            return false;
        }
        const auto [it, fresh] = seen.emplace(v.bytes, lineNo);
        if (!fresh) {
            *error = where + "duplicate of line " + std::to_string(it->second);
            return false;
        }
        v.text = HexBytesText(v.bytes);
        values.push_back(std::move(v));
    }
    // A file of only blank or '#' lines is refused. *out is left untouched on any refusal.
    if (values.empty()) {
        *error = name + ": the list holds no value";
        return false;
    }
    *out = std::move(values);
    return true;
}
