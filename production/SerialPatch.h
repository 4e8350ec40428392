// SPDX-License-Identifier: GPL-2.0-or-later
// A board's value patched into the flash image before the board is written.
//
// Contract
// - CheckPatchPlace refuses a patch that does not lie wholly inside the flash
//   an image can fill (below kMaxImageLength), with a one-line reason.
// - ApplyPatch replaces the image's bytes at the patch's address; the image
//   keeps its length when the patch lies inside it. A patch beyond the image
//   extends it: the bytes from the old end up to the patch become 0xFF (the
//   erased flash), the image ends with the patch and the trailer is stored
//   again behind the new end. Only a checked patch may be applied.
// - PatchProgramOptions names the patch's bytes as always sent, so the block
//   holding the value is programmed even when it is all 0xFF and blank
//   blocks are skipped.
// - ListValueBytes lays out a value of a --serial-list: as listed without a
//   FORMAT, as listed for be<8n> and reversed for le<8n> when n is the value's
//   length; any other FORMAT is refused.
#pragma once

#include "image/FlashImage.h"
#include "image/ProgramImage.h"
#include "production/SerialFormat.h"

#include <cstdint>
#include <string>
#include <vector>

struct SerialPatch {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    std::string text;  // the value as reports show it: "17", "00:1B:2C:3D:4E:5F"
};

bool CheckPatchPlace(uint32_t address, size_t length, std::string* error);
void ApplyPatch(FlashImage& image, const SerialPatch& patch);
void PatchProgramOptions(const SerialPatch& patch, ProgramOptions* options);

bool ListValueBytes(const std::vector<uint8_t>& value, const SerialFormat& format, std::vector<uint8_t>* out,
                    std::string* error);
