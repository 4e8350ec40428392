// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/ElfReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imagereader {

namespace {

// ELF header fields and values used here.
constexpr size_t kElfHeaderSize = 52;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachineH8First = 46;    // H8/300
constexpr uint16_t kMachineH8Last = 49;     // H8/500
constexpr uint16_t kManySegments = 0xFFFF;  // the real count would lie in section 0
constexpr uint32_t kProgramHeaderSize = 32;
constexpr uint32_t kLoad = 1;

// Reads fields of one byte order; every offset is checked by the caller.
struct Fields {
    const uint8_t* data;
    bool big;

    uint16_t Half(size_t at) const {
        const uint8_t* p = data + at;
        return static_cast<uint16_t>(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    uint32_t Word(size_t at) const {
        const uint8_t* p = data + at;
        return big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                   : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
};

struct Segment {
    uint32_t offset;
    uint32_t address;
    uint32_t bytes;
};

}  // namespace

std::string ElfMachineName(uint16_t machine) {
    static const struct {
        uint16_t code;
        const char* name;
    } kNames[] = {
        {0, "no machine"}, {2, "SPARC"},   {3, "x86"},      {8, "MIPS"},     {20, "PowerPC"}, {40, "ARM"},
        {42, "SuperH"},    {46, "H8/300"}, {47, "H8/300H"}, {48, "H8S"},     {49, "H8/500"},  {62, "x86-64"},
        {83, "AVR"},       {87, "V850"},   {88, "M32R"},    {105, "MSP430"}, {120, "M32C"},   {173, "RX"},
        {183, "AArch64"},  {197, "RL78"},  {243, "RISC-V"},
    };
    const std::string code = "machine " + std::to_string(machine);
    for (const auto& n : kNames)
        if (n.code == machine) return std::string(n.name) + " (" + code + ")";
    return code;
}

void ReadElf(const uint8_t* data, size_t size, bool anyMachine, ImageFill& fill) {
    // The identification: magic, 32-bit class, a byte order.
    if (size < kElfHeaderSize || std::memcmp(data, kElfMagic, sizeof kElfMagic) != 0 || data[4] != kClass32 ||
        (data[5] != kLittleEndian && data[5] != kBigEndian)) {
        fill.Refuse(ReadOutcome::FormatError, 0);
        return;
    }
    const Fields f{data, data[5] == kBigEndian};
    if (f.Half(16) != kTypeExecutable) {
        fill.Refuse(ReadOutcome::FormatError, 0);
        return;
    }
    const uint16_t machine = f.Half(18);
    if (!anyMachine && (machine < kMachineH8First || machine > kMachineH8Last)) {
        fill.Refuse(ReadOutcome::MachineError, 0);
        fill.result.message = "file machine err: " + ElfMachineName(machine) + ", not an H8";
        return;
    }

    // The program header table must lie within the file, entries at least
    // as large as a program header.
    const uint64_t tableAt = f.Word(28);
    const uint32_t entrySize = f.Half(42);
    const uint32_t entries = f.Half(44);
    if (entries == kManySegments || (entries > 0 && entrySize < kProgramHeaderSize) ||
        tableAt + uint64_t{entries} * entrySize > size) {
        fill.Refuse(ReadOutcome::FormatError, 0);
        return;
    }

    // The loadable segments with bytes in the file, each within the file.
    std::vector<Segment> segments;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = static_cast<size_t>(tableAt) + size_t{i} * entrySize;
        if (f.Word(at) != kLoad) continue;
        const Segment s{f.Word(at + 4), f.Word(at + 12), f.Word(at + 16)};
        if (s.bytes == 0) continue;
        if (uint64_t{s.offset} + s.bytes > size) {
            fill.Refuse(ReadOutcome::FormatError, 0);
            return;
        }
        segments.push_back(s);
    }
    if (segments.empty()) {
        fill.Refuse(ReadOutcome::FormatError, 0);
        return;
    }

    // Placed in address order; the fill refuses an overlap and anything past
    // the image limit.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.address < b.address; });
    for (const Segment& s : segments)
        if (fill.Place(s.address, data + s.offset, s.bytes, 0) != Step::More) return;
    fill.End("ELF file format");
}

}  // namespace imagereader
