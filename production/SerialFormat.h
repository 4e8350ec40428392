// SPDX-License-Identifier: GPL-2.0-or-later
// How a board's serial value is laid out in flash: `--serial ADDR[:FORMAT]`.
//
// Contract
// - FORMAT is be32 (the default), le32, be16, le16, be64 or le64 (a binary
//   number of 2, 4 or 8 bytes, most or least significant byte first), or
//   dec:N / hex:N (N ASCII characters, zero-padded: N from 1 to 20 for dec,
//   1 to 16 for hex, hex in upper case).
// - ADDR is decimal or hex after 0x. ParseSerialPlace refuses an empty or
//   malformed address or format with a one-line reason; whether the value
//   fits in the flash is checked where the image is patched
//   (production/SerialPatch.h).
// - EncodeSerial refuses a value that does not fit the format's width ("value
//   70000 does not fit be16"), never truncates it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SerialFormat {
    enum class Kind { BigEndian, LittleEndian, Decimal, Hex };
    Kind kind = Kind::BigEndian;
    unsigned width = 4;  // bytes for the binary kinds, characters for dec and hex
    bool given = false;  // FORMAT was written out (a list's values take their own length otherwise)

    // The bytes the value takes in flash.
    unsigned Bytes() const { return width; }
    bool Binary() const { return kind == Kind::BigEndian || kind == Kind::LittleEndian; }
};

struct SerialPlace {
    uint32_t address = 0;
    SerialFormat format;
};

// "0x1000", "4096:le16", "0x7F00:dec:8". False with *error set when malformed.
bool ParseSerialPlace(const std::string& text, SerialPlace* out, std::string* error);

// "be32", "dec:8".
std::string SerialFormatName(const SerialFormat& format);

// The bytes of `value` in `format`; false with *error when it does not fit.
bool EncodeSerial(uint64_t value, const SerialFormat& format, std::vector<uint8_t>* out, std::string* error);
