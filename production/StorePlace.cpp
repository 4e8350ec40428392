// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/StorePlace.h"

#include <cstdlib>

namespace {

std::string DataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/h8sxwriter";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/h8sxwriter";
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string StorePlace::Shown() const {
    if (!postgres) return where;
    // postgresql://user:password@host/... : the password between the first
    // ':' after the scheme and the '@'.
    const size_t scheme = where.find("://") + 3;
    const size_t at = where.find('@', scheme);
    const size_t colon = where.find(':', scheme);
    if (at == std::string::npos || colon == std::string::npos || colon > at) return where;
    return where.substr(0, colon + 1) + "***" + where.substr(at);
}

StorePlace StorePlaceOf(const std::string& option) {
    std::string where = option;
    if (where.empty()) {
        const char* env = std::getenv("H8SXWRITER_DB");
        if (env && *env) where = env;
    }
    if (where.empty()) where = DefaultDatabasePath();
    StorePlace p;
    p.where = where;
    p.postgres = StartsWith(where, "postgresql://") || StartsWith(where, "postgres://");
    return p;
}

std::string DefaultDatabasePath() { return DataFolder() + "/production.db"; }
std::string JournalPath() { return DataFolder() + "/production-journal"; }
