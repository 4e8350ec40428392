// SPDX-License-Identifier: GPL-2.0-or-later
// SHA-256 of a byte range, for the record of which image a board was given.
//
// Contract
// - Sha256Hex returns the 64 lower-case hex digits of the FIPS 180-4 digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Sha256Hex(const uint8_t* data, size_t size);
