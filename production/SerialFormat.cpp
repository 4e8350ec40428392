// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/SerialFormat.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Accepts decimal, or hex only after a 0x or 0X prefix with at least one digit after it. A leading
// sign or space is refused here, before strtoull could accept it. The whole text must be used up
// and the value must fit 32 bits: "0x1000" gives 4096 and "4294967296" is refused. "0x" alone is
// read in base 10, stops at the 'x' and is refused.
bool ParseAddress(const std::string& text, uint32_t* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

struct Named {
    const char* name;
    SerialFormat::Kind kind;
    unsigned width;
};
// The six binary format names with their byte widths. ParseFormat matches them exactly before it
// tries the dec:N and hex:N forms.
constexpr Named kBinary[] = {
    {"be16", SerialFormat::Kind::BigEndian, 2}, {"le16", SerialFormat::Kind::LittleEndian, 2},
    {"be32", SerialFormat::Kind::BigEndian, 4}, {"le32", SerialFormat::Kind::LittleEndian, 4},
    {"be64", SerialFormat::Kind::BigEndian, 8}, {"le64", SerialFormat::Kind::LittleEndian, 8},
};

bool ParseFormat(const std::string& text, SerialFormat* out) {
    for (const Named& n : kBinary)
        if (text == n.name) {
            out->kind = n.kind;
            out->width = n.width;
            return true;
        }
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = text.substr(0, colon), digits = text.substr(colon + 1);
    if (kind != "dec" && kind != "hex") return false;
    // One or two digits only, so atoi below cannot overflow; "dec:08" passes as 8.
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned n = static_cast<unsigned>(std::atoi(digits.c_str()));
    // 20 decimal or 16 hex characters are what the largest uint64_t value needs, so every value
    // EncodeSerial receives can fit the widest text format.
    if (n < 1 || n > (kind == "dec" ? 20u : 16u)) return false;
    out->kind = kind == "dec" ? SerialFormat::Kind::Decimal : SerialFormat::Kind::Hex;
    out->width = n;
    return true;
}

}  // namespace

// Splits at the first colon only, so "0x7F00:dec:8" gives the address "0x7F00" and the format
// "dec:8". Without a colon the whole text is the address, and the format stays be32 with `given`
// false. *out is written only on success.
bool ParseSerialPlace(const std::string& text, SerialPlace* out, std::string* error) {
    const size_t colon = text.find(':');
    const std::string address = text.substr(0, colon);
    SerialPlace place;
    if (!ParseAddress(address, &place.address)) {
        *error = "--serial: '" + address + "' is not an address (decimal, or hex after 0x)";
        return false;
    }
    if (colon != std::string::npos) {
        const std::string format = text.substr(colon + 1);
        if (!ParseFormat(format, &place.format)) {
            *error = "--serial: unknown format '" + format +
                     "' (be32, le32, be16, le16, be64, le64, dec:N with N 1-20, hex:N with N 1-16)";
            return false;
        }
        place.format.given = true;
    }
    *out = place;
    return true;
}

std::string SerialFormatName(const SerialFormat& f) {
    switch (f.kind) {
    // Binary widths are held in bytes and named in bits: width 2 gives "be16".
    case SerialFormat::Kind::BigEndian: return "be" + std::to_string(f.width * 8);
    case SerialFormat::Kind::LittleEndian: return "le" + std::to_string(f.width * 8);
    case SerialFormat::Kind::Decimal: return "dec:" + std::to_string(f.width);
    case SerialFormat::Kind::Hex: return "hex:" + std::to_string(f.width);
    }
    return "";
}

bool EncodeSerial(uint64_t value, const SerialFormat& f, std::vector<uint8_t>* out, std::string* error) {
    std::string digits;
    if (f.Binary()) {
        // For the binary kinds `digits` only serves as a too-wide flag, and width 8 takes every
        // value. Example: 70000 in be16 shifts down to 1, so it is refused.
        if (f.width < 8 && value >> (f.width * 8) != 0) digits = "x";  // too wide
    } else {
        const unsigned base = f.kind == SerialFormat::Kind::Decimal ? 10 : 16;
        uint64_t v = value;
        // Digits are built most significant first; the do-loop gives "0" for the value 0.
        do {
            digits.insert(digits.begin(), "0123456789ABCDEF"[v % base]);
            v /= base;
        } while (v != 0);
    }
    if ((f.Binary() && !digits.empty()) || (!f.Binary() && digits.size() > f.width)) {
        *error = "value " + std::to_string(value) + " does not fit " + SerialFormatName(f);
        return false;
    }
    out->clear();
    if (!f.Binary()) {
        // Zero-pads on the left: 17 in dec:4 becomes the characters "0017", and 255 in hex:2
        // becomes "FF".
        out->assign(f.width - digits.size(), '0');
        out->insert(out->end(), digits.begin(), digits.end());
        return true;
    }
    for (unsigned i = 0; i < f.width; ++i) {
        // Example: 0x1234 in be16 gives the bytes 12 34, and in le16 it gives 34 12. The uint8_t
        // cast keeps the low byte of each shifted value.
        const unsigned shift = f.kind == SerialFormat::Kind::BigEndian ? (f.width - 1 - i) * 8 : i * 8;
        out->push_back(static_cast<uint8_t>(value >> shift));
    }
    return true;
}
