// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/HeldFile.h"

#include "host/Win32Text.h"

#include <windows.h>

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Returns false in every case; the text is the system's message for the last error.
bool Failed(std::string* reason) {
    *reason = SystemMessage(GetLastError());
    return false;
}

}  // namespace

bool HeldFile::Open(const std::string& path, std::string* reason, bool* inUse) {
    *inUse = false;
    // No sharing: a second process gets a sharing violation.
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *inUse = GetLastError() == ERROR_SHARING_VIOLATION;
        return Failed(reason);
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    // A pipe or device named as the path is refused; handle_ is already set, so Close releases it.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        *reason = "not a regular file";
        Close();
        return false;
    }
    return true;
}

bool HeldFile::Size(uint64_t* size, std::string* reason) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(H(handle_), &s)) return Failed(reason);
    *size = static_cast<uint64_t>(s.QuadPart);
    return true;
}

bool HeldFile::ReadAt(uint64_t offset, uint8_t* data, size_t length, size_t* got, std::string* reason) {
    *got = 0;
    while (*got < length) {
        // OVERLAPPED here only carries the offset. Example: where 0x100000010 gives Offset 0x10
        // and OffsetHigh 1.
        OVERLAPPED at{};
        const uint64_t where = offset + *got;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        if (!ReadFile(H(handle_), data + *got, static_cast<DWORD>(length - *got), &n, &at)) {
            // A read at or past the end reports ERROR_HANDLE_EOF; that is treated as the end, and
            // the call succeeds with fewer bytes.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return Failed(reason);
        }
        if (n == 0) break;
        *got += n;
    }
    return true;
}

bool HeldFile::WriteAt(uint64_t offset, const uint8_t* data, size_t length, std::string* reason) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        DWORD n = 0;
        if (!WriteFile(H(handle_), data + done, static_cast<DWORD>(length - done), &n, &at)) return Failed(reason);
        // A write of zero bytes without an error leaves no last error to report, so the reason is
        // set here.
        if (n == 0) {
            *reason = "nothing could be written";
            return false;
        }
        done += n;
    }
    return true;
}

bool HeldFile::Resize(uint64_t size, std::string* reason) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    // The file pointer is moved to size and the end of the file is set there, which cuts or
    // extends the file. ReadAt and WriteAt pass their own offsets, so the moved pointer does not
    // affect them.
    if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) || !SetEndOfFile(H(handle_))) return Failed(reason);
    return true;
}

void HeldFile::Close() {
    // Resetting handle_ makes a second Close harmless; the destructor calls Close too.
    if (handle_ != kNone) CloseHandle(H(handle_));
    handle_ = kNone;
}
