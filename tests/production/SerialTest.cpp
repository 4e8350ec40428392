// SPDX-License-Identifier: GPL-2.0-or-later
// A board's value: its formats, the lists of pre-assigned values, and the
// patch into the image.
#include "production/SerialFormat.h"
#include "production/SerialList.h"
#include "production/SerialPatch.h"
#include "production/Sha256.h"
#include "production/UtcTime.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(SerialFormat, EachFormatsBytes) {
    struct Case {
        const char* place;
        uint64_t value;
        Bytes bytes;
    };
    const Case cases[] = {
        {"0x100", 0x01020304, {0x01, 0x02, 0x03, 0x04}},  // be32 is the default
        {"0x100:be32", 0x01020304, {0x01, 0x02, 0x03, 0x04}},
        {"0x100:le32", 0x01020304, {0x04, 0x03, 0x02, 0x01}},
        {"0x100:be16", 0xABCD, {0xAB, 0xCD}},
        {"0x100:le16", 0xABCD, {0xCD, 0xAB}},
        {"0x100:be64", 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"0x100:le64", 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"0x100:dec:6", 42, Ascii("000042")},
        {"0x100:dec:2", 99, Ascii("99")},
        {"0x100:hex:4", 0xBEEF, Ascii("BEEF")},
        {"0x100:hex:8", 0x2A, Ascii("0000002A")},
        {"256:dec:20", UINT64_MAX, Ascii("18446744073709551615")},
    };
    for (const Case& c : cases) {
        SerialPlace place;
        std::string error;
        ASSERT_TRUE(ParseSerialPlace(c.place, &place, &error)) << c.place << ": " << error;
        EXPECT_EQ(place.address, 0x100u) << c.place;
        Bytes out;
        ASSERT_TRUE(EncodeSerial(c.value, place.format, &out, &error)) << c.place << ": " << error;
        EXPECT_EQ(out, c.bytes) << c.place;
    }
}

TEST(SerialFormat, RefusesMalformedPlacesAndValuesTooWide) {
    for (const char* bad : {"", ":be32", "0x", "-4", "0x1G", "4294967296", "0x10:be24", "0x10:dec:0", "0x10:dec:21",
                            "0x10:hex:17", "0x10:hex:", "0x10:dec", "0x10:BE32"}) {
        SerialPlace place;
        std::string error;
        EXPECT_FALSE(ParseSerialPlace(bad, &place, &error)) << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(error.rfind("--serial: ", 0), 0u) << error;
    }
    struct Case {
        const char* format;
        uint64_t value;
    };
    for (const Case& c :
         {Case{"0:be16", 0x10000}, Case{"0:le32", 0x100000000}, Case{"0:dec:3", 1000}, Case{"0:hex:2", 0x100}}) {
        SerialPlace place;
        std::string error;
        ASSERT_TRUE(ParseSerialPlace(c.format, &place, &error));
        Bytes out;
        EXPECT_FALSE(EncodeSerial(c.value, place.format, &out, &error)) << c.format;
        EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
    }
}

TEST(SerialList, ReadsEitherNotationAndNormalisesIt) {
    std::vector<SerialListValue> values;
    std::string error;
    ASSERT_TRUE(ParseSerialList("# MAC addresses\n00:1B:2C:3D:4E:5F\r\n  001b2c3d4e60  \n\n00-1B-2C-3D-4E-61\n",
                                "macs.txt", &values, &error))
        << error;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].bytes, (Bytes{0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    EXPECT_EQ(values[1].text, "00:1B:2C:3D:4E:60");
    EXPECT_EQ(values[2].text, "00:1B:2C:3D:4E:61");
}

TEST(SerialList, RefusesBadLinesNamingThem) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"0011\n00:1\n", "macs.txt line 2: '00:1' is not a value"},
        {"0011\n001\n", "macs.txt line 2: '001' is not a value"},
        {"0011\nzz11\n", "macs.txt line 2: 'zz11' is not a value"},
        {"00:11\n0011:22\n", "macs.txt line 2: '0011:22' is not a value"},
        {"0011\n001122\n", "macs.txt line 2: 3 bytes, but the list's first value has 2"},
        {"0011\n\n00:11\n", "macs.txt line 3: duplicate of line 1"},
        {"# nothing\n\n", "macs.txt: the list holds no value"},
    };
    for (const Case& c : cases) {
        std::vector<SerialListValue> values;
        std::string error;
        EXPECT_FALSE(ParseSerialList(c.content, "macs.txt", &values, &error)) << c.content;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(SerialPatch, ReplacesBytesInsideAndExtendsBeyondWithErasedFlash) {
    FlashImage image;
    std::fill(image.Bytes(), image.Bytes() + 300, uint8_t{0x11});
    image.ImageLength = 300;
    image.StoreTrailer();

    ApplyPatch(image, SerialPatch{10, {1, 2, 3, 4}, "x"});
    EXPECT_EQ(image.ImageLength, 300u);  // inside: the length stays
    EXPECT_EQ(Bytes(image.Bytes() + 9, image.Bytes() + 15), (Bytes{0x11, 1, 2, 3, 4, 0x11}));
    EXPECT_EQ(image.Bytes()[300 + kTrailerMarkerOffset], 'Q');  // the trailer is untouched

    ApplyPatch(image, SerialPatch{1000, {0xA, 0xB}, "y"});
    EXPECT_EQ(image.ImageLength, 1002u);
    EXPECT_TRUE(std::all_of(image.Bytes() + 300, image.Bytes() + 1000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Bytes(image.Bytes() + 1000, image.Bytes() + 1002), (Bytes{0xA, 0xB}));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(image.Bytes()) + 1002 + kTrailerMarkerOffset, kTrailerMarkerLength),
        kTrailerMarker);

    // Across the end: the image ends with the patch, the bytes before it kept.
    ApplyPatch(image, SerialPatch{1000, {1, 2, 3, 4}, "z"});
    EXPECT_EQ(image.ImageLength, 1004u);
    EXPECT_EQ(Bytes(image.Bytes() + 998, image.Bytes() + 1004), (Bytes{0xFF, 0xFF, 1, 2, 3, 4}));
    EXPECT_EQ(image.Bytes()[1004 + kTrailerMarkerOffset], 'Q');

    std::string error;
    EXPECT_TRUE(CheckPatchPlace(kMaxImageLength - 4, 4, &error));
    EXPECT_FALSE(CheckPatchPlace(kMaxImageLength - 3, 4, &error));
    EXPECT_FALSE(CheckPatchPlace(0xFFFFFFFF, 8, &error));  // no wrap-around
    EXPECT_NE(error.find("do not fit in the flash"), std::string::npos) << error;
}

TEST(SerialPatch, ListValuesTakeOnlyAByteFormatOfTheirLength) {
    const Bytes mac{1, 2, 3, 4, 5, 6};
    SerialFormat none;
    Bytes out;
    std::string error;
    ASSERT_TRUE(ListValueBytes(mac, none, &out, &error));
    EXPECT_EQ(out, mac);

    SerialPlace place;
    ASSERT_TRUE(ParseSerialPlace("0:le32", &place, &error));
    const Bytes four{1, 2, 3, 4};
    ASSERT_TRUE(ListValueBytes(four, place.format, &out, &error));
    EXPECT_EQ(out, (Bytes{4, 3, 2, 1}));
    EXPECT_FALSE(ListValueBytes(mac, place.format, &out, &error));
    EXPECT_NE(error.find("have 6 bytes"), std::string::npos) << error;
    ASSERT_TRUE(ParseSerialPlace("0:dec:4", &place, &error));
    EXPECT_FALSE(ListValueBytes(four, place.format, &out, &error));
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padded block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Hex(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()), c.digest) << c.text.size();
}

TEST(UtcTime, SinceDates) {
    struct Case {
        const char* text;
        const char* since;  // nullptr: refused
    };
    const Case cases[] = {
        {"2026-12-13", "2026-12-13T00:00:00Z"},
        {"2026-12-13T01:30", "2026-12-13T01:30:00Z"},
        {"2026-12-13 01:30:05Z", "2026-12-13T01:30:05Z"},
        {"2026-13-01", nullptr},
        {"2026-12-32", nullptr},
        {"2026-12-1", nullptr},
        {"yesterday", nullptr},
        {"2026-12-13T24:00", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(ParseSinceDate(c.text, &out), c.since != nullptr) << c.text;
        if (c.since) {
            EXPECT_EQ(out, c.since);
        }
    }
    EXPECT_EQ(UtcText(0), "1970-01-01T00:00:00Z");
}

}  // namespace
