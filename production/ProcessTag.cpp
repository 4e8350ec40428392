// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/ProcessTag.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

std::string ProcessTagOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold blanks: count after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return "";
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // After the name: state is field 3; the start time is field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::to_string(pid) + ":" + field;
    return "";
}

std::string OwnProcessTag() { return ProcessTagOf(::getpid()); }

bool ProcessTagAlive(const std::string& tag) {
    const size_t colon = tag.find(':');
    if (colon == std::string::npos || colon == 0) return true;
    char* end = nullptr;
    const long pid = std::strtol(tag.c_str(), &end, 10);
    if (end != tag.c_str() + colon || pid <= 0) return true;
    return ProcessTagOf(static_cast<pid_t>(pid)) == tag;
}
