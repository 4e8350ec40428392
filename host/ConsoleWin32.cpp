// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/Console.h"

#include "host/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace

bool IsTerminal(int fd) {
    const HANDLE h = HandleOf(fd);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
    if (fd == 0) return true;
    // An output console draws the bar and the status line with VT sequences.
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void IgnoreBrokenPipes() {}

void RawOutput(int fd) { _setmode(fd, _O_BINARY); }

int TerminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

// A console is read as key events, each typed character as its UTF-8 bytes.
// Anything else (a pipe, a file) is read by a thread of its own, since only
// a console handle can be waited on; the thread's event says when bytes or
// the end are there.
struct StandardInput::State {
    HANDLE input = INVALID_HANDLE_VALUE;
    bool console = false;
    DWORD savedMode = 0;

    // The reading thread's side.
    HANDLE ready = nullptr;
    std::mutex mutex;
    std::string pending;
    bool ended = false;
    std::thread reader;
};

StandardInput::StandardInput() : state_(new State) {
    State& s = *state_;
    s.input = GetStdHandle(STD_INPUT_HANDLE);
    s.console = IsConsole(s.input);
    if (s.console) {
        GetConsoleMode(s.input, &s.savedMode);
        SetConsoleMode(s.input, s.savedMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
        return;
    }
    s.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (s.input == INVALID_HANDLE_VALUE || s.input == nullptr) {
        s.ended = true;
        SetEvent(s.ready);
        return;
    }
    State* state = &s;
    s.reader = std::thread([state] {
        char buffer[4096];
        for (;;) {
            DWORD n = 0;
            const bool ok = ReadFile(state->input, buffer, sizeof buffer, &n, nullptr);
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!ok || n == 0) {
                state->ended = true;
                SetEvent(state->ready);
                return;
            }
            state->pending.append(buffer, n);
            SetEvent(state->ready);
        }
    });
    // The thread may block in ReadFile for ever; it is not waited for.
    s.reader.detach();
}

StandardInput::~StandardInput() {
    if (state_->console) SetConsoleMode(state_->input, state_->savedMode);
    // A detached reader still refers to the state: it stays until the
    // program ends.
    if (!state_->console) state_.release();
}

bool StandardInput::Interactive() const { return state_->console; }

intptr_t StandardInput::Waitable() const {
    return reinterpret_cast<intptr_t>(state_->console ? state_->input : state_->ready);
}

long StandardInput::Read(unsigned char* buffer, size_t size) {
    State& s = *state_;
    if (!s.console) {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.pending.empty()) {
            if (s.ended) return 0;
            ResetEvent(s.ready);
            return -1;
        }
        const size_t n = s.pending.size() < size ? s.pending.size() : size;
        s.pending.copy(reinterpret_cast<char*>(buffer), n);
        s.pending.erase(0, n);
        if (s.pending.empty() && !s.ended) ResetEvent(s.ready);
        return static_cast<long>(n);
    }
    // Key presses become bytes; other events (focus, mouse, size) are taken
    // off the queue so the handle stops being signalled for them.
    std::string bytes;
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(s.input, &count) || count == 0) return -1;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(s.input, records, count < 64 ? count : 64, &got)) return 0;
    std::wstring typed;
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown || r.Event.KeyEvent.uChar.UnicodeChar == 0) continue;
        for (WORD k = 0; k < r.Event.KeyEvent.wRepeatCount; ++k) typed += r.Event.KeyEvent.uChar.UnicodeChar;
    }
    bytes = Narrow(typed);
    if (bytes.empty()) return -1;
    // What does not fit waits for the next call: keep it simple, the buffer
    // of the monitor is far larger than 64 keys.
    const size_t n = bytes.size() < size ? bytes.size() : size;
    bytes.copy(reinterpret_cast<char*>(buffer), n);
    return static_cast<long>(n);
}
