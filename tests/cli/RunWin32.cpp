// SPDX-License-Identifier: GPL-2.0-or-later
// The executable run with CreateProcess: standard input from a file,
// standard output and error into files, TerminateProcess at the limit.
#include "Run.h"

#include "host/Win32Text.h"

#include <windows.h>

namespace {


// A file the child inherits as one of its standard handles.
HANDLE Inherited(const std::string& path, bool write) {
    // The inheritable flag together with bInheritHandles TRUE in CreateProcessW lets these handles
    // become the child's standard handles. CREATE_ALWAYS empties the output files; the input file
    // must already exist.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Drops each CR that directly precedes an LF and keeps a lone CR, so "a\r\r\nb" becomes "a\r\nb".
std::string AsCaptured(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

RunResult RunWriter(const std::vector<std::string>& args, double timeoutSeconds, const std::string& input) {
    TempDir dir;
    WriteFile(dir.Sub("in"), input);
    HANDLE in = Inherited(dir.Sub("in"), false);
    HANDLE out = Inherited(dir.Sub("out"), true);
    HANDLE err = Inherited(dir.Sub("err"), true);

    const std::wstring program = Widen(H8SXWRITER_EXE);
    std::wstring commandLine = QuotedArgument(program);
    // CreateProcessW may modify the command line in place, hence a mutable wstring passed through
    // data().
    for (const std::string& a : args) commandLine += L" " + QuotedArgument(Widen(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &info);
    // The parent closes its copies whether or not the start succeeded. A started child keeps its
    // own inherited handles.
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

    RunResult r;
    if (started) {
        CloseHandle(info.hThread);
        // Seconds to milliseconds, truncated, so 0.0005 s becomes 0 and only checks whether the
        // process has already ended.
        const DWORD limit = static_cast<DWORD>(timeoutSeconds * 1000);
        // Anything but WAIT_OBJECT_0, a failed wait included, counts as a timeout. The second wait
        // lets termination finish before the files are read.
        if (WaitForSingleObject(info.hProcess, limit) != WAIT_OBJECT_0) {
            r.timedOut = true;
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
        } else {
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            r.status = static_cast<int>(code);
        }
        CloseHandle(info.hProcess);
    }
    // Also runs when the start failed: the output files were created empty, and `status` stays -1.
    r.out = AsCaptured(ReadFile(dir.Sub("out")));
    r.err = AsCaptured(ReadFile(dir.Sub("err")));
    return r;
}
