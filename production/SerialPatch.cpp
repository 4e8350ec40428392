// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/SerialPatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

bool CheckPatchPlace(uint32_t address, size_t length, std::string* error) {
    // Summed in 64 bits so an address near 0xFFFFFFFF cannot wrap. A patch that ends exactly at
    // kMaxImageLength passes.
    if (uint64_t{address} + length > kMaxImageLength) {
        *error = "--serial " + Hex(address) + ": the value's " + std::to_string(length) +
                 " bytes do not fit in the flash (it ends at " + Hex(kMaxImageLength) + ")";
        return false;
    }
    return true;
}

void ApplyPatch(FlashImage& image, const SerialPatch& patch) {
    // Computed in 32 bits; this relies on CheckPatchPlace having bounded address plus size
    // beforehand.
    const uint32_t end = patch.address + static_cast<uint32_t>(patch.bytes.size());
    uint8_t* bytes = image.Bytes();
    if (end > image.ImageLength) {
        // Erased flash between the old end and a patch behind it; a patch
        // across the end needs none.
        if (patch.address > image.ImageLength)
            std::fill(bytes + image.ImageLength, bytes + patch.address, uint8_t{0xFF});
        image.ImageLength = end;
    }
    std::memcpy(bytes + patch.address, patch.bytes.data(), patch.bytes.size());
    // The trailer is stored again whenever the patch reaches the image's end, whether it extended
    // the image or ended exactly at the old end.
    if (end == image.ImageLength) image.StoreTrailer();
}

void PatchProgramOptions(const SerialPatch& patch, ProgramOptions* options) {
    options->sendAlwaysFrom = patch.address;
    // The range runs from the patch's first byte to the address just past its last byte.
    options->sendAlwaysTo = patch.address + static_cast<uint32_t>(patch.bytes.size());
}

bool ListValueBytes(const std::vector<uint8_t>& value, const SerialFormat& format, std::vector<uint8_t>* out,
                    std::string* error) {
    if (!format.given) {
        *out = value;
        return true;
    }
    // Example: the value {0x01, 0x02} under le16 becomes 02 01, under be16 stays 01 02, and under
    // be32 or dec:4 is refused.
    if (!format.Binary() || format.width != value.size()) {
        *error = "--serial-list: the list's values have " + std::to_string(value.size()) + " bytes; the format " +
                 SerialFormatName(format) + " does not take them (leave it out, or give be" +
                 std::to_string(value.size() * 8) + " or le" + std::to_string(value.size() * 8) + ")";
        return false;
    }
    *out = value;
    if (format.kind == SerialFormat::Kind::LittleEndian) std::reverse(out->begin(), out->end());
    return true;
}
