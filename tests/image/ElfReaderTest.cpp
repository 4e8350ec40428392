// SPDX-License-Identifier: GPL-2.0-or-later
// The ELF reader: files from the tests' own generator (image/ElfFile.h) read
// against the image the same data gives as S-records, the refusals, and the
// sparse H8 program converted to ELF against its S-records.
#include "ElfFile.h"
#include "SRecordText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using elffile::Layout;
using elffile::Segment;

// Reads `file` from memory in pieces of several sizes and once through a
// file; all reads must agree. Returns the file read.
ReadOf ReadAll(const Bytes& file, ImageFormat format = ImageFormat::Detect) {
    // The read through a temporary file is the reference that the memory reads below must match.
    // Only that read counts records, through perRecord, into r.records.
    TempFile temp(std::string(file.begin(), file.end()), ".elf");
    ReadOf r;
    ImageReadOptions options;
    options.format = format;
    options.perRecord = [&r] { ++r.records; };
    r.result = ReadImageFile(temp.Path(), *r.image, options);
    // A 1-byte piece splits every multi-byte header and table field, 3 splits fields at odd
    // offsets, and 64 keeps most of them whole. A field split between pieces must read the same as
    // a whole one.
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}}) {
        SCOPED_TRACE("pieces of " + std::to_string(chunk));
        FlashImage memory;
        ImageReadOptions pieces;
        pieces.format = format;
        pieces.chunkBytes = chunk;
        const ReadResult m = ReadImageMemory(file.data(), file.size(), memory, pieces);
        // Message and end text are compared even for a refused file, so a refusal must not depend
        // on where the pieces break.
        EXPECT_EQ(m.message, r.result.message);
        EXPECT_EQ(m.endText, r.result.endText);
        // Images are compared only when both reads accept. The compared range runs kTrailerSize
        // bytes past the image, so the trailer stored behind it must match as well.
        if (m.Accepted() && r.result.Accepted()) {
            EXPECT_EQ(memory.ImageLength, r.image->ImageLength);
            EXPECT_TRUE(
                std::equal(memory.Bytes(), memory.Bytes() + memory.ImageLength + kTrailerSize, r.image->Bytes()));
        }
    }
    return r;
}

// The same segments' file bytes as S3 records, in address order.
ReadOf AsSRecords(std::vector<Segment> segments) {
    // Sorting gives ascending addresses whatever order the layout lists its segments in: segments
    // at 0x10000, 0 and 0x4000 become records from 0, then 0x4000, then 0x10000.
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.address < b.address; });
    std::vector<std::string> lines;
    for (const Segment& s : segments) {
        // Only segments of type 1 (the ELF PT_LOAD type) that hold file bytes become records.
        // Memory size beyond the file bytes produces no record.
        if (s.type != 1 || s.data.empty()) continue;
        // Each segment goes out in records of at most 64 data bytes. The 300-byte segment at 0x100
        // gives records at 0x100, 0x140, 0x180, 0x1C0 and 0x200, the last with 44 bytes.
        for (size_t at = 0; at < s.data.size(); at += 64) {
            const size_t n = std::min<size_t>(64, s.data.size() - at);
            lines.push_back(Record('3', s.address + static_cast<uint32_t>(at),
                                   Bytes(s.data.begin() + at, s.data.begin() + at + n)));
        }
    }
    // An S7 record with address 0 ends the S3 records.
    lines.push_back(Record('7', 0));
    return ReadText(Lines(lines));
}

// Each layout is made as ELF and as S-records of the same segments; both reads must give the same
// image, trailer and count of data bytes.
TEST(ElfReader, PlacesLoadableSegmentsAsTheirSRecordsWould) {
    const Bytes a = PseudoRandom(300, 1), b = PseudoRandom(64, 2), c = PseudoRandom(129, 3);
    struct Case {
        const char* what;
        Layout layout;
        ImageFormat format;
    };
    // After the segment list come the byte order (big-endian unless false) and the machine.
    // Machine 40 is accepted here only because the format is named; under Detect the same file is
    // refused as not an H8. Segments of type 4 or 6, and the empty one at 0x20, leave nothing in
    // the S-records, so the reads agree only if the ELF reader skips them too.
    const Case cases[] = {
        {"one segment, big-endian", {{{0, a}}}, ImageFormat::Detect},
        {"one segment, little-endian", {{{0x100, a}}, false}, ImageFormat::Detect},
        {"several out of order, with gaps", {{{0x10000, c}, {0, b}, {0x4000, a}}}, ImageFormat::Detect},
        {"little-endian, out of order", {{{0x4000, a}, {0x40, b}}, false}, ImageFormat::Detect},
        {"memory size past the file size is not written",
         {{{0, b, 0x1000}, {0x40, c}}},  // the second lies in the first's memory-only part
         ImageFormat::Detect},
        {"placed at the load address, not the run address", {{{0x2000, b, 0, 1, 0xFF8000}}}, ImageFormat::Detect},
        {"other segment types and empty loads are skipped",
         {{{0x500, a, 0, 4}, {0x20, {}}, {0, b}, {0x900, c, 0, 6}}},
         ImageFormat::Detect},
        {"adjacent segments", {{{0x40, c}, {0, b}}}, ImageFormat::Detect},
        {"ending at the last byte before the trailer", {{{kMaxImageLength - 300, a}}}, ImageFormat::Detect},
        {"another machine, the format named", {{{0, a}}, true, 40}, ImageFormat::Elf},
        {"an H8/300 file", {{{0, a}}, true, 46}, ImageFormat::Detect},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The ELF read goes through ReadAll, so every case is also read in pieces of 1, 3 and 64
        // bytes.
        const ReadOf elf = ReadAll(elffile::Make(k.layout), k.format);
        const ReadOf srec = AsSRecords(k.layout.segments);
        // The reference is checked first, so a case the S-record reader refuses shows up as such
        // and not as a mismatch.
        ASSERT_TRUE(srec.result.Accepted()) << srec.result.message;
        ASSERT_TRUE(elf.result.Accepted()) << elf.result.message;
        EXPECT_EQ(elf.result.endText, "ELF file format");
        EXPECT_EQ(elf.image->ImageLength, srec.image->ImageLength);
        // Equal images include the bytes between segments, so the ELF reader must fill gaps as the
        // S-record reader does.
        EXPECT_TRUE(elf.Image() == srec.Image());
        EXPECT_TRUE(elf.Trailer() == srec.Trailer());
        // dataBytes counts only bytes taken from the file, so memory size past the file size must
        // add nothing to it.
        EXPECT_EQ(elf.result.dataBytes, srec.result.dataBytes);
    }
}

TEST(ElfReader, RefusesWhatItCannotPlace) {
    const Bytes a = PseudoRandom(200, 4), b = PseudoRandom(64, 5);
    const Bytes good = elffile::Make({{{0x4000, a}, {0, b}}});
    // Offsets into `good` as the generator lays it out: the program header table sits directly
    // behind the ELF header. The first segment's bytes, the 200 of `a`, sit directly behind the
    // table's two entries.
    const uint32_t table = elffile::kHeaderSize, data = table + 2 * elffile::kEntrySize;
    // Keeps the first n bytes of `good`.
    auto cut = [&good](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
    // Copies `good` and overwrites bytes from offset `at`. In the ELF32 header, 5 is the
    // byte-order byte, 28 the table offset, 42 the entry size and 44 the entry count; 4 bytes into
    // an entry is the segment's file offset.
    auto patched = [&good](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(at));
        return f;
    };
    struct Case {
        const char* what;
        Bytes file;
        ImageFormat format;
        const char* message;
    };
    const Case cases[] = {
        {"overlapping segments", elffile::Make({{{0, a}, {0x80, b}}}), ImageFormat::Detect, "file address err"},
        {"two segments at one address", elffile::Make({{{0x40, b}, {0x40, b}}}), ImageFormat::Detect,
         "file address err"},
        {"a segment past the image limit", elffile::Make({{{kMaxImageLength - 100, a}}}), ImageFormat::Detect,
         "file size err"},
        {"a segment near the top of 32 bits", elffile::Make({{{0xFFFFFF00, a}}}), ImageFormat::Detect, "file size err"},
        {"another machine", elffile::Make({{{0, a}}, true, 40}), ImageFormat::Detect,
         "file machine err: ARM (machine 40), not an H8"},
        {"a machine without a name", elffile::Make({{{0, a}}, false, 999}), ImageFormat::Detect,
         "file machine err: machine 999, not an H8"},
        {"ELF64", elffile::Make({{{0, a}}, true, 48, 2, 2}), ImageFormat::Detect, "file format err"},
        {"a relocatable object", elffile::Make({{{0, a}}, true, 48, 1}), ImageFormat::Detect, "file format err"},
        {"no loadable segment", elffile::Make({{{0, a, 0, 4}}}), ImageFormat::Detect, "file format err"},
        {"no segment at all", elffile::Make({}), ImageFormat::Detect, "file format err"},
        {"an unknown byte order", patched(5, {3}), ImageFormat::Detect, "file format err"},
        {"table entries smaller than a program header", patched(42, {0, 16}), ImageFormat::Detect, "file format err"},
        {"a table that runs past the end", patched(44, {0x01, 0x00}), ImageFormat::Detect, "file format err"},
        {"a table offset outside the file", patched(28, {0xFF, 0xFF, 0xFF, 0xF0}), ImageFormat::Detect,
         "file format err"},
        {"a segment offset outside the file", patched(table + 4, {0xFF, 0xFF, 0xFF, 0xFF}), ImageFormat::Detect,
         "file format err"},
        {"cut inside the ELF header", cut(30), ImageFormat::Detect, "file format err"},
        {"cut inside the program header table", cut(table + 40), ImageFormat::Detect, "file format err"},
        {"cut inside a segment's bytes", cut(good.size() - 1), ImageFormat::Detect, "file format err"},
        {"cut after the first segment's bytes", cut(data + a.size()), ImageFormat::Detect, "file format err"},
        {"cut inside the magic: read as S-records", cut(3), ImageFormat::Detect, "file format err line 1"},
        {"cut inside the magic, the format named", cut(3), ImageFormat::Elf, "file format err"},
        {"S-records, the format named", Bytes{'S', '9', '0', '3', '0', '0', '0', '0', 'F', 'C', '\n'}, ImageFormat::Elf,
         "file format err"},
    };
    // Every refusal leaves the end text empty, whatever the format.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ReadOf r = ReadAll(k.file, k.format);
        EXPECT_EQ(r.result.message, k.message);
        EXPECT_TRUE(r.result.endText.empty());
    }
}

// The sparse H8 program of bench/sparse, linked by the H8 binutils and
// converted to ELF by bench/sparse/make-sparse.sh, next to its S-records.
TEST(ElfReader, TheSparseProgramReadsAsItsSRecords) {
    // Reads a file of the test data directory whole. A missing file gives no bytes, which the size
    // check below stops on.
    auto slurp = [](const char* name) {
        std::ifstream in(std::string(H8_TEST_FILES) + "/" + name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const Bytes elfFile = slurp("sparse.elf");
    ASSERT_GT(elfFile.size(), 0u);
    const ReadOf elf = ReadAll(elfFile);
    ReadOf srec;
    // The S-records are read once with default options as the reference; their records are not
    // counted.
    srec.result = ReadImageFile(std::string(H8_TEST_FILES) + "/sparse.mot", *srec.image);
    ASSERT_TRUE(elf.result.Accepted()) << elf.result.message;
    ASSERT_TRUE(srec.result.Accepted()) << srec.result.message;
    EXPECT_EQ(elf.result.endText, "ELF file format");
    // Pins the placed length, so the two reads cannot agree on an image of the wrong extent.
    EXPECT_EQ(elf.image->ImageLength, 66740u);
    EXPECT_TRUE(elf.Image() == srec.Image());
    EXPECT_EQ(elf.records, 3);  // vectors and code, constants, the table
}

}  // namespace
