// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

// "e": the descriptor is not handed to programs this one starts.
std::FILE* OpenFile(const std::string& path, const char* mode) {
    // The caller's mode is copied with "e" appended, so "rb" becomes "rbe".
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

std::FILE* OpenFileForReading(const std::string& path) {
    // O_NONBLOCK only keeps the open from waiting. It is cleared again below, so later reads wait
    // for data as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read or cleared, or fdopen fails, file stays nullptr and the
    // descriptor is closed just below, so nothing is left open.
    std::FILE* file = flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    // Only the first character of mode counts: "w..." opens for writing, anything else opens
    // read-only.
    const bool write = mode[0] == 'w';
    const int flags = write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    // O_NOCTTY keeps a terminal that is opened here from becoming the controlling terminal. The
    // 0644 mode applies only when the file is created.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    const int status = ::fcntl(fd, F_GETFL);
    std::FILE* file = nullptr;
    // The type is checked on the descriptor already opened, not on the path again, so the file
    // that passes is the one handed back.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0)
        file = ::fdopen(fd, write ? "wb" : "rb");
    if (!file) ::close(fd);
    return file;
}

FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string* text) {
    text->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only ENOENT counts as Missing; any other failure to open, such as refused permission, is
    // Unreadable.
    if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    struct stat st;
    FileRead result = FileRead::Read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = FileRead::NotRegular;
    } else {
        char buffer[4096];
        ssize_t n;
        // The loop ends at end of file (read gives 0) or once maxBytes is reached. The last chunk
        // can overshoot: with maxBytes 5000, two reads give 8192 bytes, and the resize below trims
        // them to 5000.
        while (text->size() < maxBytes && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                // A read cut short by a signal is simply tried again.
                if (errno == EINTR) continue;
                result = FileRead::Unreadable;
                break;
            }
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (text->size() > maxBytes) text->resize(maxBytes);
    return result;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool MakeDirs(const std::string& dir) {
    // Each prefix that ends before a '/' is made, then the whole path. For "/a/b": i=2 makes "/a",
    // i=4 makes "/a/b". Starting at 1 skips the bare root.
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        // EEXIST also comes back when a non-folder holds that name; the stat below catches that
        // case.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableDir() {
    char buffer[4096];
    // readlink does not add a terminator, so only n bytes are used. Without /proc the call fails
    // and the result is empty.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    // A program at the root, such as "/prog", has its slash at 0, so "/" is kept instead of an
    // empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home;
    // An unset or empty HOME falls back to the user's password entry.
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.config";
}

std::string UserCacheDir() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CACHE_HOME is not a valid one: the cache would move with
    // the working directory.
    if (cache && cache[0] == '/') return cache;
    // HOME "/home/u" gives "/home/u/.cache"; without a HOME the path is relative to the working
    // directory.
    return std::string(home && *home ? home : ".") + "/.cache";
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // An empty dir gives name alone. "a/" and "b" give "a/b", with no doubled separator.
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string CanonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    // realpath fails for a path that does not exist, so such a path is returned unchanged.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}
