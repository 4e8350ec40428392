// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// This is the child's event descriptor, the first number after standard input, output and error;
// Start passes it to arguments as the channel.
constexpr int kChildProgressFd = 3;

// Take relies on this flag: a read with nothing waiting returns EAGAIN instead of blocking.
void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    // These are the parent's read ends, in the order of Take's text[0..2]; each is -1 once closed
    // or before Start.
    int fds[3] = {-1, -1, -1};  // the child's events, standard output, standard error
};

ChildProcess::ChildProcess() : impl_(new Impl) {}

// Closes only the read ends: the child is neither killed nor reaped here.
ChildProcess::~ChildProcess() {
    for (int& fd : impl_->fds)
        if (fd >= 0) ::close(fd);
}

bool ChildProcess::Start(const std::function<std::vector<std::string>(int channel)>& arguments, std::string* error) {
    // O_CLOEXEC keeps every end out of the executed child unless dup2 copies it onto 0 to 3, since
    // the copy does not carry the flag.
    int pipes[3][2];
    for (auto& p : pipes)
        if (::pipe2(p, O_CLOEXEC) != 0) {
            *error = std::strerror(errno);
            return false;
        }
    // The argument vector is built before fork, so the child only makes system calls before execv.
    std::vector<std::string> all{"h8sxwriter"};
    const std::vector<std::string> rest = arguments(kChildProgressFd);
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<char*> cargv;
    for (std::string& s : all) cargv.push_back(s.data());
    cargv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before prctl took effect, and then no SIGTERM would come; the
        // child quits at once instead.
        if (::getppid() != parent) ::_exit(127);
        // Standard output and error first: the events' descriptor may take
        // a number one of them had.
        ::dup2(pipes[1][1], 1);
        ::dup2(pipes[2][1], 2);
        // When the pipe end is already 3, dup2 onto itself would leave close-on-exec set, so the
        // flag is cleared instead.
        if (pipes[0][1] == kChildProgressFd)
            ::fcntl(kChildProgressFd, F_SETFD, 0);
        else
            ::dup2(pipes[0][1], kChildProgressFd);
        // If /dev/null could not be opened, the child keeps the parent's standard input.
        if (devNull >= 0) ::dup2(devNull, 0);
        ::execv("/proc/self/exe", cargv.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    impl_->pid = pid;
    // Closing the parent's copies of the write ends lets a read return 0 once the child has closed
    // its own.
    for (int k = 0; k < 3; ++k) {
        ::close(pipes[k][1]);
        impl_->fds[k] = pipes[k][0];
        SetNonBlocking(impl_->fds[k]);
    }
    return true;
}

void ChildProcess::Take(std::string text[3]) {
    for (int k = 0; k < 3; ++k) {
        int& fd = impl_->fds[k];
        if (fd < 0) continue;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                text[k].append(buf, static_cast<size_t>(n));
                continue;
            }
            // A read cut short by a signal is retried; EAGAIN means the pipe is drained for now.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            ::close(fd);  // the end, or an error that will not go away
            fd = -1;
            break;
        }
    }
}

bool ChildProcess::PipesOpen() const { return impl_->fds[0] >= 0 || impl_->fds[1] >= 0 || impl_->fds[2] >= 0; }

namespace {

ChildProcess::End EndOf(int status) {
    ChildProcess::End end;
    // A signal's end gives its number and strsignal's text; otherwise it gives the exit status.
    if (WIFSIGNALED(status)) {
        end.signalled = true;
        end.status = WTERMSIG(status);
        end.signalName = strsignal(end.status);
    } else {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

}  // namespace

ChildProcess::End ChildProcess::Reap() {
    int status = 0;
    // Retries when a signal interrupts the wait, so a stop does not leave the child unreaped.
    while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    return EndOf(status);
}

bool ChildProcess::TryReap(End* end) {
    int status = 0;
    pid_t gone;
    while ((gone = ::waitpid(impl_->pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, waitpid returns 0 while the child runs; an error is also reported as not yet
    // ended.
    if (gone != impl_->pid) return false;
    *end = EndOf(status);
    return true;
}

void ChildProcess::Kill() {
    // The pid test keeps an unstarted object from calling kill with -1, which would reach every
    // process the caller may signal.
    if (impl_->pid > 0) ::kill(impl_->pid, SIGKILL);
}

void ChildProcess::PassSignal(int signal) {
    if (impl_->pid > 0) ::kill(impl_->pid, signal);
}

// On Linux the channel number is already the descriptor.
int ChildChannelDescriptor(int channel) { return channel; }

void ChildProcess::WaitForOutput(const std::vector<ChildProcess*>& children, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    // Watches every open read end of every child; with none open, poll just sleeps for the
    // timeout. Its result is not read, because the caller's Take finds what arrived.
    for (const ChildProcess* c : children)
        for (int fd : c->impl_->fds)
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    // A stop signal cuts the wait short (EINTR).
    ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
}
