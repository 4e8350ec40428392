// SPDX-License-Identifier: GPL-2.0-or-later
// The one writer of the JSON that the program prints: a write's summary, the
// array of a gang write's summaries, and the events a gang write's children
// send their parent.
//
// Contract
// - JsonString turns any byte string into a JSON string literal: quotes,
//   backslashes and control bytes escaped, valid UTF-8 kept as it is, every
//   byte that is not part of valid UTF-8 replaced by U+FFFD. The output is
//   always valid JSON, whatever a file name or a status text holds.
// - JsonObject writes one object on one line, its members in the order they
//   were added. Whole numbers are written as they are; Fixed writes a number
//   with a fixed count of decimals and the C locale's decimal point,
//   whatever LC_NUMERIC says. An absent optional is null.
// - JsonArray writes "[]" for no item, otherwise "[", each item on a line of
//   its own (followed by a comma but the last), and "]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::string JsonString(const std::string& bytes);

class JsonObject {
public:
    JsonObject& String(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
    JsonObject& Number(const char* key, uint64_t value) { return Raw(key, std::to_string(value)); }
    JsonObject& Fixed(const char* key, double value, int decimals);
    JsonObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
    template <typename T>
    JsonObject& Number(const char* key, const std::optional<T>& value) {
        return Raw(key, value ? std::to_string(*value) : "null");
    }
    // A value written already (a nested object, null).
    JsonObject& Raw(const char* key, const std::string& json);

    std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

std::string JsonArray(const std::vector<std::string>& items);

// `value` with `decimals` decimals and a point, as JSON and the summary line
// write numbers.
std::string FixedPoint(double value, int decimals);
