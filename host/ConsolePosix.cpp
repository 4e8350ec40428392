// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/Console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

void RawOutput(int) {}

int TerminalColumns(int fd) {
    winsize ws{};
    // TIOCGWINSZ fails when fd is a pipe or a file, and a terminal can report 0 columns; both
    // cases give 80.
    return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
}

// Raw mode on the terminal; the output side keeps its settings, so the
// target's line ends show as usual.
struct StandardInput::State {
    bool interactive = false;
    bool raw = false;
    termios saved{};
};

StandardInput::StandardInput() : state_(new State) {
    state_->interactive = IsTerminal(STDIN_FILENO);
    // When stdin is no terminal or its settings cannot be read, raw stays false: the destructor
    // then restores nothing, and Read works on the descriptor as it is.
    if (!state_->interactive || ::tcgetattr(STDIN_FILENO, &state_->saved) != 0) return;
    termios raw = state_->saved;
    ::cfmakeraw(&raw);
    // cfmakeraw also turns off output processing; putting the saved c_oflag back keeps the output
    // side as it was.
    raw.c_oflag = state_->saved.c_oflag;
    // With VMIN 1 and VTIME 0, a read returns as soon as one byte has arrived.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    state_->raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

StandardInput::~StandardInput() {
    if (state_->raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &state_->saved);
}

bool StandardInput::Interactive() const { return state_->interactive; }
intptr_t StandardInput::Waitable() const { return STDIN_FILENO; }

long StandardInput::Read(unsigned char* buffer, size_t size) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    // An interrupted or would-block read means nothing is there just now (-1). Any other error is
    // reported as the input's end (0).
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    return n < 0 ? 0 : static_cast<long>(n);
}
