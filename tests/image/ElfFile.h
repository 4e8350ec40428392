// SPDX-License-Identifier: GPL-2.0-or-later
// Builds small ELF32 files for the reader's tests: the ELF header, the
// program header table right behind it, then each segment's file bytes in
// table order.
#pragma once

#include <cstdint>
#include <vector>

namespace elffile {

using Bytes = std::vector<uint8_t>;

struct Segment {
    uint32_t address;     // p_paddr
    Bytes data;           // p_filesz bytes
    uint32_t extra = 0;   // p_memsz - p_filesz
    uint32_t type = 1;    // PT_LOAD
    uint32_t virt = ~0u;  // p_vaddr; ~0u: the same as address
};

struct Layout {
    std::vector<Segment> segments;
    bool big = true;
    uint16_t machine = 48;  // H8S
    uint16_t type = 2;      // ET_EXEC
    uint8_t elfClass = 1;   // ELFCLASS32
};

constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kEntrySize = 32;

class Writer {
public:
    explicit Writer(bool big) : big_(big) {}
    void Half(uint32_t v) { Put(v, 2); }
    void Word(uint32_t v) { Put(v, 4); }
    Bytes bytes;

private:
    void Put(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(v >> 8 * (big_ ? n - 1 - i : i)));
    }
    bool big_;
};

inline Bytes Make(const Layout& layout) {
    Writer w(layout.big);
    w.bytes = {0x7F, 'E', 'L', 'F', layout.elfClass, static_cast<uint8_t>(layout.big ? 2 : 1), 1, 0};
    w.bytes.resize(16, 0);
    const uint32_t entries = static_cast<uint32_t>(layout.segments.size());
    w.Half(layout.type);
    w.Half(layout.machine);
    w.Word(1);            // e_version
    w.Word(0x100);        // e_entry
    w.Word(kHeaderSize);  // e_phoff
    w.Word(0);            // e_shoff
    w.Word(0);            // e_flags
    w.Half(kHeaderSize);
    w.Half(kEntrySize);
    w.Half(entries);
    w.Half(40);  // e_shentsize
    w.Half(0);   // e_shnum
    w.Half(0);   // e_shstrndx
    uint32_t offset = kHeaderSize + entries * kEntrySize;
    for (const Segment& s : layout.segments) {
        const uint32_t size = static_cast<uint32_t>(s.data.size());
        w.Word(s.type);
        w.Word(offset);
        w.Word(s.virt == ~0u ? s.address : s.virt);
        w.Word(s.address);
        w.Word(size);
        w.Word(size + s.extra);
        w.Word(5);  // p_flags: read, execute
        w.Word(1);  // p_align
        offset += size;
    }
    for (const Segment& s : layout.segments) w.bytes.insert(w.bytes.end(), s.data.begin(), s.data.end());
    return w.bytes;
}

}  // namespace elffile
