// SPDX-License-Identifier: GPL-2.0-or-later
#include "SRecordText.h"
#include "support/Trailer.h"

#include <gtest/gtest.h>

namespace {

// A header line built with the correct count and checksum, reused wherever a case needs an S0
// record.
const std::string kHeader = Record('0', 0, {'t', 'e', 's', 't'});

// The byte the expected images hold in gaps between records and below the first record.
Bytes Fill(size_t n) { return Bytes(n, 0xFF); }

// Appends the parts in order, so an expected image can be written as records and gaps side by
// side.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every chunk size must give the same result: lines that span two reads,
// and CR LF pairs split between them, are put together again.
const size_t kChunkSizes[] = {1, 2, 3, 7, 64, kReadChunkBytes};

// One file the reader must accept: `endText` is the reader's end text, `image` the bytes up to
// ImageLength, and `records` the number of times the per-record callback in ReadOf ran.
struct Accepted {
    const char* what;
    std::string text;
    const char* endText;
    Bytes image;
    int records;
};

// Each case is read at every size in kChunkSizes and must give the same outcome, image and count
// each time.
TEST(SRecordReader, AcceptsWellFormedFiles) {
    // Each record gets distinct counting bytes, so a record placed at the wrong address changes
    // the image.
    const Bytes a = Counting(16, 0x00), b = Counting(16, 0x40), c = Counting(16, 0x80);
    // The end text follows the data records' type and, without data, the end record's type (S9
    // gives S1, S7 gives S3). Only data records count, including one without data. In the gap
    // case, 16 bytes at 0 and 16 at 0x20 leave 0x10..0x1F filled, giving 48 bytes.
    const std::vector<Accepted> cases = {
        {"header, S1 records at 0, 0x10, 0x20, S9",
         Lines({kHeader, Record('1', 0, a), Record('1', 0x10, b), Record('1', 0x20, c), Record('9', 0)}),
         "S1 file format", Concat({a, b, c}), 3},
        {"gap between records is filled", Lines({Record('1', 0, a), Record('1', 0x20, b), Record('9', 0)}),
         "S1 file format", Concat({a, Fill(16), b}), 2},
        {"S2 records with S8; the end record's own address is ignored",
         Lines({Record('2', 0, a), Record('2', 0x10, b), Record('8', 0x123456)}), "S2 file format", Concat({a, b}), 2},
        {"S3 records with S7", Lines({kHeader, Record('3', 0, a), Record('7', 0xFFFFFFFF)}), "S3 file format", a, 1},
        {"first record above 0: filled from address 0", Lines({Record('1', 0x0100, a), Record('9', 0)}),
         "S1 file format", Concat({Fill(0x100), a}), 1},
        {"empty lines, trailing blanks and CR LF",
         "\n" + kHeader + "\r\n\r\n" + Record('1', 0, a) + " \t\r\n  \n" + Record('9', 0) + "\t\n", "S1 file format", a,
         1},
        {"header in the middle, S5 and S6 counts are skipped",
         Lines({Record('1', 0, a), kHeader, Record('5', 1), Record('6', 1), Record('1', 0x10, b), Record('9', 0)}),
         "S1 file format", Concat({a, b}), 2},
        {"nothing after the end record is read",
         Lines({Record('1', 0, a), Record('9', 0), "garbage", Record('1', 0, b, 1)}), "S1 file format", a, 1},
        {"only an end record: empty image", Lines({Record('9', 0)}), "S1 file format", {}, 0},
        {"header and end record: empty image", Lines({kHeader, Record('7', 0)}), "S3 file format", {}, 0},
        {"no end record after S1 data", Lines({kHeader, Record('1', 0, a), Record('5', 1)}), "S1 file format", a, 1},
        {"no end record after S2 data", Lines({Record('2', 0, a)}), "S2 file format", a, 1},
        {"no end record after S3 data, last line without line end", Record('3', 0, a), "S3 file format", a, 1},
        {"end record without line end", Record('1', 0, a) + "\n" + Record('9', 0), "S1 file format", a, 1},
        {"a record without data moves the end of the image",
         Lines({Record('1', 0, a), Record('1', 0x20), Record('9', 0)}), "S1 file format", Concat({a, Fill(16)}), 2},
        {"adjacent records: each starts where the one before ends",
         Lines({Record('1', 0, Counting(5)), Record('1', 5, Counting(11, 5)), Record('9', 0)}), "S1 file format",
         Counting(16), 2},
        {"headers are skipped whatever they hold: text, wrong count, wrong checksum, bare type",
         Lines({"S0 firmware v1.2 (c) someone", Record('0', 0, {'x'}, 1), "S0FF00", "S0", Record('1', 0, a),
                Record('9', 0)}),
         "S1 file format", a, 1},
        {"an end record of its type only ends the file", Lines({Record('1', 0, a), "S9", Record('1', 0x10, b)}),
         "S1 file format", a, 1},
        {"S8 of its type only, trailing blanks", Record('2', 0, a) + "\nS8  \r\n", "S2 file format", a, 1},
        {"S7 of its type only, no line end", Record('3', 0, a) + "\nS7", "S3 file format", a, 1},
        {"count records match the data records before them (S5 as srec_cat writes it, S6)",
         Lines(
             {Record('5', 0), Record('1', 0, a), Record('1', 0x10, b), Record('5', 2), Record('6', 2), Record('9', 0)}),
         "S1 file format", Concat({a, b}), 2},
        {"data reaching the last byte before the trailer",
         Lines({Record('3', kMaxImageLength - 16, a), Record('7', 0)}), "S3 file format",
         Concat({Fill(kMaxImageLength - 16), a}), 1},
    };
    for (const Accepted& c : cases) {
        for (size_t chunk : kChunkSizes) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            ReadOf r = ReadText(c.text, chunk);
            // ASSERT ends the whole test on a refusal and prints the reader's message, because the
            // image checks below would mean nothing without an accepted read.
            ASSERT_EQ(r.result.outcome, ReadOutcome::Accepted) << r.result.message;
            EXPECT_EQ(r.result.endText, c.endText);
            EXPECT_EQ(r.result.message, "");
            // The length is checked on its own because Image() copies only ImageLength bytes, so a
            // wrong length could still pass the byte comparison if it were the only check.
            EXPECT_EQ(r.image->ImageLength, c.image.size());
            EXPECT_TRUE(r.Image() == c.image);
            EXPECT_EQ(r.records, c.records);
        }
    }
}

// The data bytes the records held, apart from the image's length, which
// gaps and records without data also move.
TEST(SRecordReader, CountsTheDataBytesOfTheRecords) {
    const Bytes a = Counting(16, 0x00);
    // `dataBytes` counts only bytes carried by data records, while `imageLength` also covers gaps
    // and filling below the first record.
    const struct {
        const char* what;
        std::string text;
        uint32_t dataBytes, imageLength;
    } cases[] = {
        {"an end record alone", Lines({Record('9', 0)}), 0, 0},
        {"header, counts and end record", Lines({kHeader, Record('5', 0), Record('7', 0)}), 0, 0},
        {"a record without data above 0", Lines({Record('1', 0x100), Record('9', 0)}), 0, 0x100},
        {"two records with a gap", Lines({Record('1', 0, a), Record('2', 0x40, a), Record('8', 0)}), 32, 0x50},
    };
    for (const auto& c : cases) {
        // One read at the full chunk size is enough here, since chunking is covered by the tests
        // above.
        ReadOf r = ReadText(c.text, kReadChunkBytes);
        ASSERT_EQ(r.result.outcome, ReadOutcome::Accepted) << c.what;
        EXPECT_EQ(r.result.dataBytes, c.dataBytes) << c.what;
        EXPECT_EQ(r.image->ImageLength, c.imageLength) << c.what;
    }
}

TEST(SRecordReader, HexDigitsOfEitherCase) {
    // S1 05 0000 AB 0A checksum: 05+AB+0A = BA, ones' complement 45.
    for (const char* text : {"S1050000AB0A45\n", "S1050000ab0a45\n", "s1050000AB0A45\n"}) {
        ReadOf r = ReadText(text);
        if (text[0] == 's') {  // the record mark itself is upper case only
            EXPECT_EQ(r.result.message, "file format err line 1");
            continue;
        }
        // Upper and lower case hex digits must decode to the same two data bytes.
        ASSERT_TRUE(r.result.Accepted()) << text << ": " << r.result.message;
        EXPECT_TRUE(r.Image() == (Bytes{0xAB, 0x0A})) << text;
    }
    // A value of -1 means the character is not a hex digit.
    struct Digit {
        unsigned char c;
        int value;
    };
    // The table checks each end of the three digit ranges and the characters just outside them
    // ('/', ':', '@', 'G', 'g'), plus NUL and a byte above 0x7F.
    for (Digit d : {Digit{'0', 0},
                    {'9', 9},
                    {'A', 10},
                    {'F', 15},
                    {'a', 10},
                    {'f', 15},
                    {'G', -1},
                    {'g', -1},
                    {'/', -1},
                    {':', -1},
                    {'@', -1},
                    {' ', -1},
                    {0, -1},
                    {0xC1, -1}})
        EXPECT_EQ(HexDigitValue(d.c), d.value) << int(d.c);
}

// The same 128 S2 records are read with LF and with CR LF line ends and must give byte-identical
// images.
TEST(SRecordReader, LfAndCrLfGiveIdenticalImages) {
    std::vector<std::string> lines = {kHeader};
    // Records of 32 bytes at 0, 32, …, 4064 cover 0..4095 without a gap, so the image is exactly
    // 4096 bytes.
    for (uint32_t at = 0; at < 4096; at += 32)
        lines.push_back(Record('2', at, Counting(32, static_cast<uint8_t>(at / 7))));
    lines.push_back(Record('8', 0));
    // The CR LF text is longer, so with 4096-byte reads its line ends fall at different places
    // relative to the read boundaries than in the LF text.
    ReadOf lf = ReadText(Lines(lines, "\n"), 4096);
    ReadOf crlf = ReadText(Lines(lines, "\r\n"), 4096);
    ASSERT_TRUE(lf.result.Accepted());
    ASSERT_TRUE(crlf.result.Accepted());
    EXPECT_EQ(lf.image->ImageLength, 4096u);
    EXPECT_TRUE(lf.Image() == crlf.Image());
}

// `message` ends in the number of the line at fault, which is also checked against the result's
// `line` field.
struct Refused {
    const char* what;
    std::string text;
    std::string message;
};

TEST(SRecordReader, RefusesDamagedFilesWithTheLineAtFault) {
    const Bytes a = Counting(16);
    const std::string good = Record('1', 0, a);
    // Index 10 is the first digit of the second data byte: "S1" takes 0–1, the count 2–3 and the
    // address 4–7.
    std::string badDigit = Record('1', 0x10, a);
    badDigit[10] = 'G';
    std::string spaceInside = Record('1', 0x10, a);
    spaceInside[10] = ' ';
    // "S1" followed by 1500 zeros, far longer than any record can be.
    const std::string longLine = "S1" + std::string(1500, '0');
    const std::vector<Refused> cases = {
        {"no record mark", Lines({good, "X" + Record('1', 0x10, a).substr(1)}), "file format err line 2"},
        {"leading blank", Lines({" " + good}), "file format err line 1"},
        {"type S4", Lines({good, Record('4', 0x10, a)}), "file format err line 2"},
        {"type not a digit", Lines({good, "SX" + Record('1', 0x10, a).substr(2)}), "file format err line 2"},
        {"not a hex digit in the data", Lines({good, badDigit}), "file format err line 2"},
        {"blank inside a record", Lines({good, spaceInside}), "file format err line 2"},
        {"not a hex digit in the count", Lines({"S1Z30000FC"}), "file format err line 1"},
        {"count too small for address and checksum", Lines({"S1020000FD"}), "file format err line 1"},
        {"S3 count too small", Lines({"S30400000000FB"}), "file format err line 1"},
        {"line too short for its count", Lines({good, Record('1', 0x10, a).substr(0, 38)}), "file format err line 2"},
        {"line too long for its count", Lines({good, Record('1', 0x10, a) + "00"}), "file format err line 2"},
        {"line far longer than any record", Lines({good, longLine}), "file format err line 2"},
        {"CR inside a line", good + "\r" + Record('9', 0) + "\n", "file format err line 1"},
        {"file cut inside a record", good + "\n" + Record('1', 0x10, a).substr(0, 20), "file format err line 2"},
        {"bad checksum of a data record", Lines({good, Record('1', 0x10, a, 1)}), "file checksum err line 2"},
        {"bad checksum of a count record", Lines({good, Record('5', 1, {}, 1)}), "file checksum err line 2"},
        {"bad checksum of the end record", Lines({good, Record('9', 0, {}, 0x80)}), "file checksum err line 2"},
        {"records out of order", Lines({Record('1', 0x20, a), "", Record('1', 0x00, a)}), "file address err line 3"},
        {"records overlapping", Lines({good, Record('1', 0x08, a)}), "file address err line 2"},
        {"same address twice", Lines({good, good}), "file address err line 2"},
        {"overlapping the previous record by one byte", Lines({good, Record('1', 0x0F, a)}), "file address err line 2"},
        {"count record with fewer data records before it", Lines({good, Record('5', 2), Record('9', 0)}),
         "file count err line 2"},
        {"count record with more data records before it", Lines({good, Record('1', 0x10, a), Record('6', 1)}),
         "file count err line 3"},
        {"a data record of its type only", Lines({good, "S1"}), "file format err line 2"},
        {"a count record of its type only", Lines({good, "S5"}), "file format err line 2"},
        {"image and trailer do not fit", Lines({good, Record('3', kMaxImageLength - 15, a)}), "file size err line 2"},
        {"address near the top of 32 bits", Lines({Record('3', 0xFFFFFFF8, a)}), "file size err line 1"},
        {"empty file", "", "file format err line 1"},
        {"only empty lines", "\n\r\n \n", "file format err line 4"},
        {"header only", Lines({kHeader}), "file format err line 2"},
        {"header and count record only", Lines({kHeader, Record('5', 0)}), "file format err line 3"},
    };
    for (const Refused& c : cases) {
        // Chunks of 1 and 5 split most records and CR LF pairs across reads.
        for (size_t chunk : {size_t{1}, size_t{5}, kReadChunkBytes}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            ReadOf r = ReadText(c.text, chunk);
            EXPECT_FALSE(r.result.Accepted());
            EXPECT_EQ(r.result.message, c.message);
            // The text after the message's last space must equal the reported line number.
            EXPECT_EQ(std::to_string(r.result.line), c.message.substr(c.message.rfind(' ') + 1));
        }
    }
}

// Each refusal outcome is produced by one small file.
TEST(SRecordReader, RefusalKinds) {
    struct Kind {
        std::string text;
        ReadOutcome outcome;
    };
    const Bytes a = Counting(16);
    // One byte at kMaxImageLength is already too far. A count record of 0 after one data record is
    // a count error.
    for (const Kind& k : {Kind{Lines({"S4"}), ReadOutcome::FormatError},
                          Kind{Lines({Record('1', 0, a), Record('5', 0)}), ReadOutcome::CountError},
                          Kind{Lines({Record('1', 0, a, 1)}), ReadOutcome::ChecksumError},
                          Kind{Lines({Record('1', 0x10, a), Record('1', 0, a)}), ReadOutcome::AddressError},
                          Kind{Lines({Record('3', kMaxImageLength, {0})}), ReadOutcome::SizeError}})
        EXPECT_EQ(ReadText(k.text).result.outcome, k.outcome) << k.text;
}

// A missing path and a directory both fail to open, and unlike a refused file they leave the
// message empty.
TEST(SRecordReader, UnreadableFileGivesNoMessage) {
    FlashImage image;
    for (const char* path : {"/nonexistent/file.mot", "/tmp"}) {
        ReadResult r = ReadSRecordFile(path, image);
        EXPECT_EQ(r.outcome, ReadOutcome::CannotOpen) << path;
        EXPECT_EQ(r.message, "") << path;
    }
}

TEST(SRecordReader, TrailerFollowsTheImage) {
    // The lengths include 0, whole records (16, 256) and a last record shorter than 16 bytes (200
    // = 12 × 16 + 8, 250).
    for (size_t length : {0u, 16u, 200u, 250u, 256u}) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < length; at += 16)
            lines.push_back(Record('1', static_cast<uint32_t>(at), Counting(std::min<size_t>(16, length - at))));
        lines.push_back(Record('9', 0));
        ReadOf r = ReadText(Lines(lines));
        ASSERT_TRUE(r.result.Accepted());
        ASSERT_EQ(r.image->ImageLength, length);
        // The trailer must start right at ImageLength, whatever the image's length.
        EXPECT_TRUE(r.Trailer() == ExpectedTrailer()) << length;
    }
}

TEST(SRecordReader, FileIsClosedOnEveryOutcome) {
    // Each read must leave the number of open handles unchanged. The texts give an accepted read,
    // a checksum refusal, an empty-file refusal and an accepted file without an end record.
    const int before = OpenHandles();
    for (const std::string& text : {Lines({Record('1', 0, {1}), Record('9', 0)}), Lines({Record('1', 0, {1}, 1)}),
                                    std::string(""), Lines({Record('1', 0, {1})})}) {
        ReadText(text);
        EXPECT_EQ(OpenHandles(), before);
    }
}

TEST(SRecordReader, FullImageRoundTrip) {
    // Random data over the whole usable image, S3 records of 16 bytes, CR LF.
    const Bytes data = PseudoRandom(kMaxImageLength, 12345);
    // The header also uses CR LF, so every line of the file ends the same way.
    std::string text = Lines({Record('0', 0, {'f', 'u', 'l', 'l'})}, "\r\n");
    for (size_t at = 0; at < data.size(); at += 16) {
        // The last record is shorter when kMaxImageLength is not a multiple of 16.
        const size_t n = std::min<size_t>(16, data.size() - at);
        text += Record('3', static_cast<uint32_t>(at), Bytes(data.begin() + at, data.begin() + at + n)) + "\r\n";
    }
    text += Record('7', 0) + "\r\n";
    ReadOf r = ReadText(text);
    ASSERT_TRUE(r.result.Accepted()) << r.result.message;
    EXPECT_EQ(r.result.endText, "S3 file format");
    EXPECT_TRUE(r.Image() == data);
    // One callback per record, so the count is the length rounded up to whole records of 16 bytes.
    EXPECT_EQ(r.records, static_cast<int>((data.size() + 15) / 16));
}

}  // namespace
