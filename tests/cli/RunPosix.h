// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests do with the executable on Linux only: signals
// sent to it, standard descriptors closed, a standard output nobody reads,
// and a writer in the background (the pty board). RunPosix.cpp.
#pragma once

#include "Run.h"

#include <sys/types.h>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

// RunWriter with `meanwhile` called with the process's id once it runs (to
// signal it, for instance); the time limit counts from its return.
RunResult RunWriterWhile(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::function<void(pid_t)>& meanwhile);
// The same with some of the standard descriptors 0, 1 and 2 closed, as
// `<&-`, `>&-` and `2>&-` leave them; what the others received is captured.
RunResult RunWriterClosing(const std::vector<std::string>& args, double timeoutSeconds, const std::vector<int>& closed);
// The same with standard output a pipe of one page (4096 bytes) that nobody
// reads; `meanwhile` gets the process's id and the pipe's read end.
RunResult RunWriterStalled(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input,
                           const std::function<void(pid_t, int)>& meanwhile);

// A writer process in the background (e.g. `sim --pty LINK`).
class Background {
public:
    explicit Background(const std::vector<std::string>& args);
    ~Background();  // SIGTERM, then SIGKILL if it does not end within 2 s
    // Sends `signal` and waits up to `seconds`; the exit status, or -1.
    int Stop(double seconds = 2.0, int signal = SIGTERM);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};
