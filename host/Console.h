// SPDX-License-Identifier: GPL-2.0-or-later
// The program's console: whether a standard descriptor is an interactive
// terminal, how wide it is, and standard input for the serial monitor.
//
// Contract
// - IsTerminal(fd) is true when descriptor fd (0, 1 or 2) is an interactive
//   terminal. An output terminal must take the control sequences the
//   program draws with ("\r", "\033[K", "\033[A"): on Windows the console's
//   virtual terminal processing is switched on here, and a console that
//   refuses it counts as no terminal, so callers write one message a line.
// - TerminalColumns(fd) is the terminal's width in characters, 80 when
//   unknown.
// - StandardInput is standard input for the life of the object. A terminal
//   is put into raw mode (each key as it is typed, no echo, Ctrl-C and
//   Enter as bytes: Enter gives CR) and restored when it goes. Waitable() is
//   what an event loop waits on for input (a descriptor on Linux, an object
//   handle on Windows); Read then takes what is there without waiting:
//   the byte count, 0 at the input's end, -1 when nothing is there just now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

bool IsTerminal(int fd);
// A write to a pipe whose reader went away fails (EPIPE) instead of ending
// the program (SIGPIPE on Linux; Windows has no such signal).
void IgnoreBrokenPipes();
// Bytes written to descriptor fd go out unchanged (Windows: no LF to CR LF
// translation); nothing to do elsewhere.
void RawOutput(int fd);
int TerminalColumns(int fd);

class StandardInput {
public:
    StandardInput();
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    bool Interactive() const;
    intptr_t Waitable() const;
    long Read(unsigned char* buffer, size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};
