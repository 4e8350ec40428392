// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimFlash.h"

#include "host/Files.h"

#include <algorithm>

SimFlash::SimFlash(const std::string& path, uint32_t size) : path_(path), bytes_(size, 0xFF) {
    if (path_.empty()) return;
    // The folders of the flash file, as far as they are missing.
    const size_t folderEnd = path_.find_last_of(kPathSeparators);
    if (folderEnd != std::string::npos && folderEnd > 0) MakeDirs(path_.substr(0, folderEnd));
    // One board per flash file: a second process would interleave its
    // erases and blocks with ours.
    std::string reason;
    bool inUse = false;
    if (!file_.Open(path_, &reason, &inUse)) {
        Refuse(reason);
        if (inUse) fileError_ = path_ + " is in use by another process";
        return;
    }
    size_t got = 0;
    uint64_t fileSize = 0;
    if (!file_.ReadAt(0, bytes_.data(), bytes_.size(), &got, &reason) || !file_.Size(&fileSize, &reason)) {
        Refuse(reason);
        return;
    }
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(got), bytes_.end(), 0xFF);
    // A file of another size (new, or written for another flash size) is
    // made to hold exactly this flash: cut, or filled with erased bytes.
    if (fileSize != bytes_.size()) {
        if (!file_.Resize(bytes_.size(), &reason)) {
            Refuse(reason);
            return;
        }
        Persist(0, bytes_.size());
    }
}

void SimFlash::Refuse(const std::string& reason) {
    fileError_ = path_ + ": " + reason;
    file_.Close();
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
}

SimFlash::~SimFlash() = default;

bool SimFlash::IsBlank(size_t offset, size_t length) const {
    auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::all_of(first, first + static_cast<std::ptrdiff_t>(length), [](uint8_t b) { return b == 0xFF; });
}

void SimFlash::Erase() {
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    Persist(0, bytes_.size());
}

void SimFlash::Program(size_t offset, const uint8_t* data, size_t length) {
    std::copy(data, data + length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    Persist(offset, length);
}

void SimFlash::Load(const std::vector<uint8_t>& bytes) {
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), bytes_.size()), bytes_.begin());
    Persist(0, bytes_.size());
}

void SimFlash::Persist(size_t offset, size_t length) {
    if (!file_.IsOpen()) return;
    std::string reason;
    if (!file_.WriteAt(offset, bytes_.data() + offset, length, &reason)) fileError_ = path_ + ": " + reason;
}
