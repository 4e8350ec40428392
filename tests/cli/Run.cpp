// SPDX-License-Identifier: GPL-2.0-or-later
// What the runs of both platforms share: the output's lines and the files.
#include "Run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

// Splits on LF only. A last line without LF is still kept, a final LF adds no empty line, and an
// empty output gives no lines.
std::vector<std::string> RunResult::OutLines() const {
    std::vector<std::string> lines;
    std::istringstream s(out);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// `exists` reports whether the file could be opened. If it could not, the returned text is empty.
std::string ReadFile(const std::string& path, bool* exists) {
    // u8path turns the UTF-8 path into the platform's own path form, so that non-ASCII names also
    // open on Windows.
    std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
    if (exists) *exists = static_cast<bool>(f);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Truncates any earlier content. A failure to open or write is not reported.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream f(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    f << content;
}

// Polls every 10 ms. The error_code form makes a filesystem error count as "not there yet" instead
// of throwing. A limit of zero or less returns false without a check.
bool WaitForPath(const std::string& path, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(std::filesystem::u8path(path), ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
