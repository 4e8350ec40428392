#include "sim/SimFlash.h"

#include "host/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

SimFlash::SimFlash(const std::string& path, uint32_t size) : path_(path), bytes_(size, 0xFF) {
    if (path_.empty()) return;
    // The folders of the flash file, as far as they are missing.
    const size_t folderEnd = path_.find_last_of(kPathSeparators);
    if (folderEnd != std::string::npos && folderEnd > 0) MakeDirs(path_.substr(0, folderEnd));
    file_ = OpenFile(path_, "r+b");
    if (!file_) file_ = OpenFile(path_, "w+b");
    if (!file_) {
        fileError_ = path_ + ": " + std::strerror(errno);
        return;
    }
    const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file_);
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(got), bytes_.end(), 0xFF);
    // A file of another size (new, or written for another flash size) is
    // made to hold exactly this flash; a longer one keeps its tail.
    const bool longer = got == bytes_.size() && std::fgetc(file_) != EOF;
    if (got != bytes_.size() || longer) Persist(0, bytes_.size());
}

SimFlash::~SimFlash() {
    if (file_) std::fclose(file_);
}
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
    if (!file_) return;
    // Each change reaches the file at once: another process (a test, the
    // next run) may read it while this one still runs.
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(bytes_.data() + offset, 1, length, file_) != length || std::fflush(file_) != 0)
        fileError_ = path_ + ": " + std::strerror(errno);
}
