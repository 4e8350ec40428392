// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/ChildProcess.h"

#include "cli/StopSignals.h"
#include "host/Win32Text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <mutex>
#include <thread>

namespace {

// Set whenever any child's pipe delivers bytes or closes.
HANDLE OutputArrived() {
    static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Every child joins this job, which ends them all when the parent's last
// handle to it goes, that is when the parent ends in any way.
HANDLE ChildrenJob() {
    static HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}


std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

}  // namespace

// The parent's read ends are read by a thread each; what they read waits
// here for Take. The threads hold the state too, so a child that is given
// up on cannot leave a thread behind with nothing to write to.
struct ChildProcess::Impl {
    HANDLE process = nullptr;
    std::mutex mutex;
    std::string text[3];
    bool open[3] = {false, false, false};
};

ChildProcess::ChildProcess() : impl_(std::make_shared<Impl>()) {}

ChildProcess::~ChildProcess() {
    if (impl_->process) CloseHandle(impl_->process);
}

bool ChildProcess::Start(const std::function<std::vector<std::string>(int channel)>& arguments, std::string* error) {
    const auto fail = [&](DWORD code) {
        *error = SystemMessage(code);
        return false;
    };
    // 1. The pipes: the child's ends are inherited, the parent's are not.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd[3] = {}, writeEnd[3] = {};
    const auto closeAll = [&] {
        for (int k = 0; k < 3; ++k) {
            if (readEnd[k]) CloseHandle(readEnd[k]);
            if (writeEnd[k]) CloseHandle(writeEnd[k]);
        }
    };
    for (int k = 0; k < 3; ++k) {
        if (!CreatePipe(&readEnd[k], &writeEnd[k], &inherit, 0)) {
            const DWORD code = GetLastError();
            closeAll();
            return fail(code);
        }
        SetHandleInformation(readEnd[k], HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    // 2. The command line: this program, then the arguments, the events'
    //    channel being the inherited handle's value.
    const std::wstring program = ThisProgram();
    std::wstring commandLine = QuotedArgument(program);
    const int channel = static_cast<int>(reinterpret_cast<intptr_t>(writeEnd[0]));
    for (const std::string& a : arguments(channel)) commandLine += L" " + QuotedArgument(Widen(a));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd[1];
    startup.hStdError = writeEnd[2];
    PROCESS_INFORMATION info{};
    // The same console: Ctrl-C and Ctrl-Break reach the children too.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                        nullptr, nullptr, &startup, &info);
    const DWORD code = GetLastError();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    for (HANDLE& h : writeEnd) {
        CloseHandle(h);  // only the child writes now: its end is the pipe's end
        h = nullptr;
    }
    if (!started) {
        closeAll();
        return fail(code);
    }
    if (HANDLE job = ChildrenJob()) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    impl_->process = info.hProcess;

    // 3. A reader per pipe.
    for (int k = 0; k < 3; ++k) {
        impl_->open[k] = true;
        std::shared_ptr<Impl> state = impl_;
        HANDLE pipe = readEnd[k];
        std::thread([state, pipe, k] {
            char buffer[4096];
            for (;;) {
                DWORD n = 0;
                const bool ok = ReadFile(pipe, buffer, sizeof buffer, &n, nullptr);
                std::lock_guard<std::mutex> lock(state->mutex);
                if (!ok || n == 0) {
                    state->open[k] = false;
                    CloseHandle(pipe);
                    SetEvent(OutputArrived());
                    return;
                }
                state->text[k].append(buffer, n);
                SetEvent(OutputArrived());
            }
        }).detach();
    }
    return true;
}

void ChildProcess::Take(std::string text[3]) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (int k = 0; k < 3; ++k) {
        text[k] += impl_->text[k];
        impl_->text[k].clear();
    }
}

bool ChildProcess::PipesOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->open[0] || impl_->open[1] || impl_->open[2];
}

ChildProcess::End ChildProcess::Reap() {
    End end;
    if (!impl_->process) {
        end.status = 127;
        return end;
    }
    WaitForSingleObject(impl_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(impl_->process, &code);
    end.status = static_cast<int>(code);
    return end;
}

bool ChildProcess::TryReap(End* end) {
    if (!impl_->process) {
        end->status = 127;
        return true;
    }
    if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(impl_->process, &code);
    end->status = static_cast<int>(code);
    return true;
}

void ChildProcess::Kill() {
    if (impl_->process) TerminateProcess(impl_->process, 1);
}

void ChildProcess::PassSignal(int) {}

int ChildChannelDescriptor(int channel) {
    if (channel < 0) return -1;
    return _open_osfhandle(static_cast<intptr_t>(channel), _O_WRONLY | _O_BINARY);
}

void ChildProcess::WaitForOutput(const std::vector<ChildProcess*>&, std::chrono::milliseconds timeout) {
    HANDLE handles[2] = {OutputArrived(), static_cast<HANDLE>(StopWakeHandle())};
    WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, static_cast<DWORD>(timeout.count()));
    ResetEvent(OutputArrived());
}
