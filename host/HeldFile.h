// SPDX-License-Identifier: GPL-2.0-or-later
// A regular file held by this process alone for reads and writes at any
// offset: the simulated board's flash file. Linux holds it with an exclusive
// advisory lock (flock), Windows by opening it without sharing.
//
// Contract
// - Open opens `path` (UTF-8) for reading and writing, creating it when
//   missing, without waiting (a FIFO does not hold the open). It fails, with
//   the system's reason in *reason, when the file cannot be opened, is no
//   regular file ("not a regular file"), or another process holds it
//   (*inUse true then).
// - ReadAt reads up to `length` bytes at `offset`; the count comes back in
//   *got (less at the file's end). WriteAt writes them all. Resize cuts or
//   extends the file. Each returns false with the system's reason on
//   failure.
// - The file is let go by Close or when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Open(const std::string& path, std::string* reason, bool* inUse);
    bool IsOpen() const { return handle_ != kNone; }
    bool Size(uint64_t* size, std::string* reason);
    bool ReadAt(uint64_t offset, uint8_t* data, size_t length, size_t* got, std::string* reason);
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t length, std::string* reason);
    bool Resize(uint64_t size, std::string* reason);
    void Close();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;  // a descriptor, or a Windows handle
};
