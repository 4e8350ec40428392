// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the real h8sxwriter executable for the end-to-end tests: its output
// captured and a time limit so that nothing hangs. One file per platform
// behind it (RunPosix.cpp: fork and exec; RunWin32.cpp: CreateProcess);
// RunPosix.h adds what only Linux has (signals, closed descriptors, a
// stalled pipe, a process in the background).
#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

// `out` and `err` hold the streams as text: a Windows console program ends
// its lines with CR LF (the C runtime's text mode), which RunWin32.cpp reads
// back as LF, so that the tests compare the same texts on both platforms.
struct RunResult {
    int status = -1;  // exit status; -1 when it had to be killed or died by a signal
    bool timedOut = false;
    std::string out, err;
    std::vector<std::string> OutLines() const;
};

// Runs H8SXWRITER_EXE with `args`, standard input from `input` (empty: an
// empty input), for at most `timeoutSeconds`.
RunResult RunWriter(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input = "");

// `bytes` as RunResult holds them once written to a standard stream: the
// same on Linux, CR LF read back as LF on Windows.
std::string AsCaptured(const std::string& bytes);

// Files named by UTF-8 paths (Run.cpp).
std::string ReadFile(const std::string& path, bool* exists = nullptr);
void WriteFile(const std::string& path, const std::string& content);
// Waits up to `seconds` until `path` exists.
bool WaitForPath(const std::string& path, double seconds);
