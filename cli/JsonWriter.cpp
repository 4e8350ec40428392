// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/JsonWriter.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // Bytes 0x80 to 0xC1 (stray continuations and the overlong leads C0 and C1), and 0xF5 and
    // above, fall through to the return 0 below.
    const unsigned char c = b(i);
    size_t len;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, cp = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the string counts as invalid instead of being read past.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

}  // namespace

std::string JsonString(const std::string& bytes) {
    std::string j = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t len = Utf8Length(bytes, i);
        if (len == 0) {
            j += "\\ufffd";
            ++i;
            continue;
        }
        // Valid multibyte sequences pass through unescaped.
        if (len > 1) {
            j.append(bytes, i, len);
            i += len;
            continue;
        }
        ++i;
        switch (c) {
        case '"': j += "\\\""; break;
        case '\\': j += "\\\\"; break;
        case '\b': j += "\\b"; break;
        case '\f': j += "\\f"; break;
        case '\n': j += "\\n"; break;
        case '\r': j += "\\r"; break;
        case '\t': j += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                j += buf;
            } else {
                j += static_cast<char>(c);
            }
        }
    }
    return j + "\"";
}

std::string FixedPoint(double value, int decimals) {
    char buf[48];
    // FixedPoint(2.5, 1) is "2.5". Under a comma-decimal locale snprintf prints "2,5", which the
    // loop below turns back into "2.5".
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    // snprintf follows LC_NUMERIC; JSON and the summary want a point.
    for (char* p = buf; *p; ++p)
        if (*p == ',') *p = '.';
    return buf;
}

JsonObject& JsonObject::Fixed(const char* key, double value, int decimals) {
    return Raw(key, FixedPoint(value, decimals));
}

JsonObject& JsonObject::Raw(const char* key, const std::string& json) {
    // The first member opens the object with a brace, and each later one is preceded by a comma.
    // json is inserted verbatim, so it must already be valid JSON text.
    text_ += text_.empty() ? "{" : ",";
    text_ += JsonString(key) + ":" + json;
    return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
    if (items.empty()) return "[]";
    // Each item goes on its own line, unchanged: items {"a":1} and {"b":2} give
    // "[\n{"a":1},\n{"b":2}\n]".
    std::string j = "[\n";
    for (size_t i = 0; i < items.size(); ++i) j += items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    return j + "]";
}
