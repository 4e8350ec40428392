// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/HeldFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Returns false in every case, so callers can write "return Failed(reason)"; the text comes from
// errno of the call that just failed.
bool Failed(std::string* reason) {
    *reason = std::strerror(errno);
    return false;
}

}  // namespace

bool HeldFile::Open(const std::string& path, std::string* reason, bool* inUse) {
    *inUse = false;
    // Without O_NONBLOCK a FIFO named as the file would hold the open until
    // something opened its other end.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return Failed(reason);
    // handle_ is set before the checks, so Close releases the descriptor on each failing path
    // below.
    handle_ = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The reason is taken before Close, because close may change errno.
        Failed(reason);
        Close();
        return false;
    }
    // A folder or a device named as the path is refused here, after the open.
    if (!S_ISREG(st.st_mode)) {
        *reason = "not a regular file";
        Close();
        return false;
    }
    // The lock goes with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *inUse = errno == EWOULDBLOCK;
        Failed(reason);
        Close();
        return false;
    }
    return true;
}

bool HeldFile::Size(uint64_t* size, std::string* reason) {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return Failed(reason);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool HeldFile::ReadAt(uint64_t offset, uint8_t* data, size_t length, size_t* got, std::string* reason) {
    *got = 0;
    while (*got < length) {
        // pread may return fewer bytes than asked for. The loop continues at offset + *got and
        // does not move the file position.
        const ssize_t n =
            ::pread(static_cast<int>(handle_), data + *got, length - *got, static_cast<off_t>(offset + *got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(reason);
        // Zero means end of file: the call still succeeds, with *got less than length.
        if (n == 0) break;
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool HeldFile::WriteAt(uint64_t offset, const uint8_t* data, size_t length, std::string* reason) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pwrite(static_cast<int>(handle_), data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // pwrite returning 0 sets no errno, so EIO is set to give Failed a reason.
            if (n == 0) errno = EIO;
            return Failed(reason);
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool HeldFile::Resize(uint64_t size, std::string* reason) {
    // ftruncate cuts the file or extends it to size.
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) return Failed(reason);
    return true;
}

void HeldFile::Close() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    // Resetting handle_ makes a second Close harmless; the destructor calls Close too.
    handle_ = kNone;
}
