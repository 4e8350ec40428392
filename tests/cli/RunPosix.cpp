// SPDX-License-Identifier: GPL-2.0-or-later
// Starts the executable with fork and exec: its own process group, the
// standard descriptors given or closed, waitpid with a time limit.
#include "RunPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// A descriptor argument of Spawn: close that standard descriptor.
constexpr int kClosed = -2;

// The child is given 0, 1 and 2 as follows: a descriptor of 0 or more is duplicated onto the slot,
// -1 leaves what the test process has, and kClosed closes it. `argv` points into `all`, so `all`
// must live until execv. A fork failure returns -1.
pid_t Spawn(const std::vector<std::string>& args, int in, int out, int err) {
    std::vector<std::string> all{H8SXWRITER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so a terminal's signals stay with the test
        const int given[3] = {in, out, err};
        for (int fd = 0; fd < 3; ++fd) {
            if (given[fd] >= 0) dup2(given[fd], fd);
            if (given[fd] == kClosed) close(fd);
        }
        execv(argv[0], argv.data());
        // The child runs only if execv fails. _exit leaves the copied stdio buffers and atexit
        // handlers of the test alone, and the parent sees exit status 127.
        _exit(127);
    }
    return pid;
}

// Waits for `pid` up to `seconds`; true with its wait status when it ended.
bool WaitFor(pid_t pid, double seconds, int* wstatus) {
    // Checks at least once, even with a limit of 0. WNOHANG keeps each check from blocking, with 5
    // ms between checks.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        pid_t r = waitpid(pid, wstatus, WNOHANG);
        if (r == pid) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A process ended by a signal gives -1, like one that was killed at the limit.
int ExitStatusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Declared here because the public functions below call it before its definition.
RunResult RunWriterWith(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input,
                        const std::function<void(pid_t)>& meanwhile, const std::vector<int>& closed = {},
                        int outPipe = -1);

}  // namespace

RunResult RunWriter(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input) {
    return RunWriterWith(args, timeoutSeconds, input, nullptr);
}

RunResult RunWriterClosing(const std::vector<std::string>& args, double timeoutSeconds,
                           const std::vector<int>& closed) {
    return RunWriterWith(args, timeoutSeconds, "", nullptr, closed);
}

RunResult RunWriterStalled(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input,
                           const std::function<void(pid_t, int)>& meanwhile) {
    int p[2];
    // O_CLOEXEC keeps the read end out of the child. The write end reaches the child through dup2,
    // whose copy does not carry the flag. On failure the result is a default RunResult with status
    // -1.
    if (pipe2(p, O_CLOEXEC) != 0) return RunResult{};
    // Shrinks the pipe to one page, so that the child blocks once 4096 unread bytes are waiting.
    // The return value is not checked.
    fcntl(p[0], F_SETPIPE_SZ, 4096);
    RunResult r = RunWriterWith(
        args, timeoutSeconds, input,
        [&](pid_t pid) {
            if (meanwhile) meanwhile(pid, p[0]);
        },
        {}, p[1]);
    // The process has ended or been killed by now, so the read end can go.
    close(p[0]);
    return r;
}

RunResult RunWriterWhile(const std::vector<std::string>& args, double timeoutSeconds,
                         const std::function<void(pid_t)>& meanwhile) {
    return RunWriterWith(args, timeoutSeconds, "", meanwhile);
}

namespace {

RunResult RunWriterWith(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input,
                        const std::function<void(pid_t)>& meanwhile, const std::vector<int>& closed, int outPipe) {
    TempDir dir;
    WriteFile(dir.Sub("in"), input);
    // Input comes from a file rather than a pipe, so the child reaches end of file after `input`
    // and nothing on this side can block while writing it.
    int in = open(dir.Sub("in").c_str(), O_RDONLY);
    int out = outPipe >= 0 ? outPipe : open(dir.Sub("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(dir.Sub("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto closing = [&](int fd, int given) {
        return std::find(closed.begin(), closed.end(), fd) != closed.end() ? kClosed : given;
    };
    pid_t pid = Spawn(args, closing(0, in), closing(1, out), closing(2, err));
    // The parent drops its copies once the child holds its own. For `outPipe` this leaves the
    // child as the only writer of the pipe.
    close(in);
    close(out);
    close(err);
    if (meanwhile) meanwhile(pid);

    RunResult r;
    int wstatus = 0;
    // At the limit the child is killed and then reaped with a blocking waitpid, so no zombie is
    // left. `status` stays -1.
    if (!WaitFor(pid, timeoutSeconds, &wstatus)) {
        r.timedOut = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    } else {
        r.status = ExitStatusOf(wstatus);
    }
    // Read only after the child is gone, so the files hold everything it wrote.
    r.out = ReadFile(dir.Sub("out"));
    r.err = ReadFile(dir.Sub("err"));
    return r;
}

}  // namespace

// Linux writes bytes unchanged, so the captured text equals them.
std::string AsCaptured(const std::string& bytes) { return bytes; }

Background::Background(const std::vector<std::string>& args) {
    // Standard input is /dev/null, while output and error pass -1 and so stay those of the test
    // process.
    int null = open("/dev/null", O_RDWR);
    pid_ = Spawn(args, null, -1, -1);
    close(null);
}

Background::~Background() {
    if (pid_ > 0 && !reaped_) Stop();
}

// Once reaped, further calls and the destructor only return the stored status. A child that
// outlives `seconds` is killed, and its status is -1.
int Background::Stop(double seconds, int signal) {
    if (reaped_ || pid_ <= 0) return status_;
    kill(pid_, signal);
    int wstatus = 0;
    if (!WaitFor(pid_, seconds, &wstatus)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &wstatus, 0);
        status_ = -1;
    } else {
        status_ = ExitStatusOf(wstatus);
    }
    reaped_ = true;
    return status_;
}
