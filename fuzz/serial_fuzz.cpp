// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for a board's value: the --serial place (ADDR[:FORMAT]), the
// --serial-list reader and the patch of a value into the image.
//
// The input's first line is read as a --serial place, the rest as a list
// file. Checked: nothing crashes; every refusal comes with a one-line message
// and every acceptance without one; an accepted list has values of one
// length (1 to 64 bytes), none twice, each of whose texts reads back as the
// same value; an encoded value has the format's width; a patch that passes
// the place check lies inside the image afterwards, with the trailer behind
// the image's end.
#include "image/FlashImage.h"
#include "production/SerialFormat.h"
#include "production/SerialList.h"
#include "production/SerialPatch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "serial_fuzz: %s\n", what);
    std::abort();
}

bool OneLine(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string placeText = input.substr(0, nl);
    const std::string listText = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    std::string error;
    SerialPlace place;
    const bool placed = ParseSerialPlace(placeText, &place, &error);
    Check(placed ? true : OneLine(error), "a refused place without a one-line message");

    error.clear();
    std::vector<SerialListValue> values;
    if (!ParseSerialList(listText, "list", &values, &error)) {
        Check(OneLine(error), "a refused list without a one-line message");
    } else {
        Check(error.empty() && !values.empty(), "an accepted list with a message or without values");
        std::set<std::vector<uint8_t>> seen;
        for (const SerialListValue& v : values) {
            Check(v.bytes.size() == values.front().bytes.size(), "values of two lengths");
            Check(!v.bytes.empty() && v.bytes.size() <= 64, "a value of a bad length");
            Check(seen.insert(v.bytes).second, "a value twice");
            std::vector<SerialListValue> again;
            std::string why;
            Check(ParseSerialList(v.text, "text", &again, &why) && again.size() == 1 && again[0].bytes == v.bytes,
                  "a value's text does not read back");
        }
    }
    if (!placed) return 0;

    // A value from the input's bytes, in the place's format.
    uint64_t value = 0;
    std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
    std::vector<uint8_t> bytes;
    if (EncodeSerial(value, place.format, &bytes, &error))
        Check(bytes.size() == place.format.width, "an encoded value of another width");
    else
        Check(OneLine(error), "a value refused without a one-line message");
    if (!values.empty() && !ListValueBytes(values.front().bytes, place.format, &bytes, &error))
        Check(OneLine(error), "a list value refused without a one-line message");
    if (bytes.empty() || !CheckPatchPlace(place.address, bytes.size(), &error)) return 0;

    static FlashImage image;
    image.ImageLength = static_cast<uint32_t>(size % 4096);
    std::memset(image.Bytes(), 0x5A, image.ImageLength);
    image.StoreTrailer();
    ApplyPatch(image, SerialPatch{place.address, bytes, "v"});
    Check(image.ImageLength <= kMaxImageLength, "the image grew beyond the flash");
    Check(place.address + bytes.size() <= image.ImageLength, "the patch lies outside the image");
    Check(std::memcmp(image.Bytes() + place.address, bytes.data(), bytes.size()) == 0, "the patch is not there");
    Check(std::memcmp(image.Bytes() + image.ImageLength + kTrailerMarkerOffset, kTrailerMarker, kTrailerMarkerLength) ==
              0,
          "no trailer behind the image");
    return 0;
}
