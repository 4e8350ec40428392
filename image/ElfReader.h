// SPDX-License-Identifier: GPL-2.0-or-later
// Inside image/: the ELF reader. ImageReader.cpp collects an ELF file's bytes
// and hands them over whole; this reads them into the image through the
// shared ImageFill.
//
// Contract
// - ELF32 of either byte order, executable type (ET_EXEC). Every program
//   header of type PT_LOAD whose file size is above 0 is placed at its
//   physical (load) address, p_paddr; the bytes between p_filesz and p_memsz
//   are not written. Segments may come in any order in the table; they are
//   placed in address order.
// - Refusals carry no line (ELF has none):
//   "file format err": anything malformed or unsupported (a file shorter
//   than its headers, ELF64, a type other than executable, a program header
//   table or a segment's bytes outside the file, a table entry smaller than
//   a program header, no loadable segment);
//   "file address err": two segments overlap;
//   "file size err": a segment that, with the trailer, would not fit;
//   "file machine err: ..." (ReadOutcome::MachineError): the file is for
//   another processor than the H8 family (machines 46 to 49), naming it;
//   not checked when `anyMachine` is set.
// - Every read lies within [data, data + size).
#pragma once

#include "image/RecordLines.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace imagereader {

// The four bytes an ELF file starts with.
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

void ReadElf(const uint8_t* data, size_t size, bool anyMachine, ImageFill& fill);

// "ARM (machine 40)" and the like: a machine code as the refusal names it.
std::string ElfMachineName(uint16_t machine);

}  // namespace imagereader
