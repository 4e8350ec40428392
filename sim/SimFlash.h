// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated chip's flash: its bytes, kept in a file when a path is given
// (loaded at construction, every change written through at once), so a later
// run meets what an earlier one programmed.
//
// The file is held by this process alone for the life of the object
// (host/HeldFile.h), so two boards never share one flash file. It must be a regular
// file that can be read and written; one of another size is cut or filled
// with 0xFF to hold exactly `size` bytes.
#pragma once

#include "host/HeldFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SimFlash {
public:
    // An empty path keeps the flash in memory only. A file that cannot be
    // used (missing rights, a directory or device, locked by another
    // process: "PATH is in use by another process") leaves the flash blank and
    // in memory, with the message ("PATH: REASON") in FileError(); whoever sets the board
    // up refuses it then.
    SimFlash(const std::string& path, uint32_t size);
    ~SimFlash();
    SimFlash(const SimFlash&) = delete;
    SimFlash& operator=(const SimFlash&) = delete;

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }
    // True when every byte of [offset, offset + length) is 0xFF; the whole
    // flash without arguments.
    bool IsBlank(size_t offset, size_t length) const;
    bool IsBlank() const { return IsBlank(0, bytes_.size()); }

    void Erase();
    // Writes `length` bytes at `offset` (which the caller has checked).
    void Program(size_t offset, const uint8_t* data, size_t length);
    // Replaces the contents: `bytes` padded with 0xFF, cut at the flash size.
    void Load(const std::vector<uint8_t>& bytes);

    // Empty while the flash file works; otherwise why it does not.
    const std::string& FileError() const { return fileError_; }

private:
    void Refuse(const std::string& reason);
    void Persist(size_t offset, size_t length);

    std::string path_;
    std::vector<uint8_t> bytes_;
    HeldFile file_;
    std::string fileError_;
};
