// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/Files.h"

#include "host/Win32Text.h"

#include <io.h>
#include <windows.h>
#include <cerrno>

namespace {

// True only for an existing folder; a missing path gives INVALID_FILE_ATTRIBUTES.
bool IsDir(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
    // _wfopen takes the mode as a wide string too, so it is widened like the path.
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

// Windows has no FIFOs in the file system that an open could wait on.
std::FILE* OpenFileForReading(const std::string& path) { return OpenFile(path, "rb"); }

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    // The type is known only after the open. In "wb" mode the file has therefore already been
    // created or emptied before a non-disk file is refused.
    std::FILE* file = OpenFile(path, mode);
    if (file && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string* text) {
    text->clear();
    std::FILE* file = OpenFile(path, "rb");
    if (!file) {
        // errno comes from _wfopen's failure.
        if (errno == ENOENT) return FileRead::Missing;
        // A folder cannot be opened as a file at all.
        return IsDir(Widen(path)) ? FileRead::NotRegular : FileRead::Unreadable;
    }
    FileRead result = FileRead::Read;
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        result = FileRead::NotRegular;
    } else {
        char buffer[4096];
        size_t n;
        while (text->size() < maxBytes && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
        // ferror separates a failed read from a plain end of file.
        if (std::ferror(file)) result = FileRead::Unreadable;
    }
    std::fclose(file);
    if (text->size() > maxBytes) text->resize(maxBytes);
    return result;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

bool MakeDirs(const std::string& dir) {
    const std::wstring wide = Widen(dir);
    // For "C:\a\b": "C:" is skipped, "C:\a" is made at the next separator, and then the whole
    // path.
    for (size_t i = 1; i <= wide.size(); ++i) {
        if (i != wide.size() && wide[i] != L'\\' && wide[i] != L'/') continue;
        const std::wstring part = wide.substr(0, i);
        // "C:" and "\\server\share" are no folders to make.
        if (part.size() == 2 && part[1] == L':') continue;
        // A folder above may exist already or refuse to be made and still
        // be there: only the last one counts.
        CreateDirectoryW(part.c_str(), nullptr);
    }
    // Whether every folder above could be made does not matter; only the existence of the final
    // folder decides the result.
    return IsDir(wide);
}

std::string ExecutableDir() {
    // The buffer starts at MAX_PATH characters.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // A count equal to the buffer size means the name was cut short. The buffer is then
        // doubled and the call retried.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const size_t slash = buffer.find_last_of(L"\\/");
    // The separator is dropped, so "C:\prog.exe" gives "C:".
    return slash == std::wstring::npos ? std::string() : Narrow(buffer.substr(0, slash));
}

std::string UserConfigDir() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    // Empty when APPDATA is unset or empty.
    return appData && *appData ? Narrow(appData) : std::string();
}

std::string UserCacheDir() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // Without LOCALAPPDATA the roaming settings folder is used, which may itself be empty.
    if (local && *local) return Narrow(local);
    return UserConfigDir();
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // Either separator already at the end of dir is kept; otherwise a backslash is added between
    // dir and name.
    return dir.empty() || dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

std::string CanonicalPath(const std::string& path) {
    const std::wstring wide = Widen(path);
    std::wstring full(MAX_PATH, L'\0');
    // GetFullPathNameW only makes the path absolute and resolves "." and ".."; it does not follow
    // links. A result of n >= size means the buffer was too small.
    const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A path that does not exist, or whose full form did not fit, comes back as given.
    if (n == 0 || n >= full.size() || GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    full.resize(n);
    return Narrow(full);
}
