#include "sim/SimFlash.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

SimFlash::SimFlash(const std::string& path, uint32_t size) : path_(path), bytes_(size, 0xFF) {
    if (path_.empty()) return;
    // The folders of the flash file, as far as they are missing.
    for (size_t slash = path_.find('/', 1); slash != std::string::npos; slash = path_.find('/', slash + 1))
        ::mkdir(path_.substr(0, slash).c_str(), 0755);
    // Without O_NONBLOCK a FIFO named as the flash file would hold the open
    // until something opened its other end.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) {
        Refuse(std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Refuse(std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        Refuse("not a regular file");
        return;
    }
    // One board per flash file: a second process would interleave its
    // erases and blocks with ours. The lock goes with the descriptor.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        Refuse(std::strerror(errno));
        if (held) fileError_ = path_ + " is in use by another process";
        return;
    }
    size_t got = 0;
    while (got < bytes_.size()) {
        ssize_t n = ::pread(fd_, bytes_.data() + got, bytes_.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Refuse(std::strerror(errno));
            return;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(got), bytes_.end(), 0xFF);
    // A file of another size (new, or written for another flash size) is
    // made to hold exactly this flash: cut, or filled with erased bytes.
    if (static_cast<uint64_t>(st.st_size) != bytes_.size()) {
        if (::ftruncate(fd_, static_cast<off_t>(bytes_.size())) != 0) {
            Refuse(std::strerror(errno));
            return;
        }
        Persist(0, bytes_.size());
    }
}

void SimFlash::Refuse(const std::string& reason) {
    fileError_ = path_ + ": " + reason;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
}

SimFlash::~SimFlash() {
    if (fd_ >= 0) ::close(fd_);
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
    if (fd_ < 0) return;
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pwrite(fd_, bytes_.data() + offset + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            fileError_ = path_ + ": " + std::strerror(errno);
            return;
        }
        done += static_cast<size_t>(n);
    }
}
