// SPDX-License-Identifier: GPL-2.0-or-later
// Pre-assigned per-board values: `--serial-list FILE`, one value a line.
//
// Contract
// - A value is written as hex bytes, either as pairs of digits joined by ':'
//   or '-' ("00:1B:2C:3D:4E:5F") or as one run of an even number of digits
//   ("001B2C3D4E5F"); upper or lower case. Leading and trailing blanks and a
//   trailing '\r' are ignored; empty lines and lines starting with '#' are
//   skipped.
// - Every value has the same number of bytes (1 to 64). A malformed line, a
//   value of another length than the first and a value seen before are each
//   refused with the line's number ("FILE line 4: duplicate of line 2").
// - `text` is the normalised form of each value: the bytes in upper-case hex
//   joined by ':' ("00:1B:2C:3D:4E:5F").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SerialListValue {
    std::vector<uint8_t> bytes;
    std::string text;
};

// `name` prefixes the messages. False with *error set when refused.
bool ParseSerialList(const std::string& content, const std::string& name, std::vector<SerialListValue>* out,
                     std::string* error);

// "00:1B:2C" for {0x00, 0x1B, 0x2C}.
std::string HexBytesText(const std::vector<uint8_t>& bytes);
