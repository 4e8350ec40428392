// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/Folders.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

// Searching from index 1 skips a leading "/"; each prefix before a slash is made, so "a/b/c.db"
// makes "a" then "a/b", never "c.db" itself.
bool MakeParentFolders(const std::string& path, std::string* error) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string dir = path.substr(0, at);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = dir + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
