// SPDX-License-Identifier: GPL-2.0-or-later
// A temporary directory for one test, removed with everything in it. It is
// made in the system's folder for temporary files (TMPDIR or /tmp on Linux,
// %TEMP% on Windows); `path` and Sub() are UTF-8 and use "/" between the
// parts, which the system calls of both platforms take.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

// A name that no other test process picks at the same moment: the prefix,
// then digits drawn from the clock and the system's random source.
inline std::string UniqueTempName(const std::string& prefix) {
    static std::mt19937_64 draw(std::random_device{}() ^
                                static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return prefix + std::to_string(draw() % 1000000000000ull);
}

struct TempDir {
    std::string path;
    TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
            const fs::path dir = base / UniqueTempName("h8app-");
            if (fs::create_directory(dir, ec)) path = dir.generic_u8string();
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(std::filesystem::u8path(path), ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Sub(const std::string& rel) const { return path + "/" + rel; }
    std::string MakeDir(const std::string& rel) const {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::u8path(Sub(rel)), ec);
        return Sub(rel);
    }
    void Write(const std::string& rel, const std::string& content) const {
        std::ofstream(std::filesystem::u8path(Sub(rel)), std::ios::binary) << content;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(std::filesystem::u8path(Sub(rel)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::u8path(Sub(rel)), ec);
    }
};
