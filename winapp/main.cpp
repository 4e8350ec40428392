// The Windows executable: the command line. Arguments arrive as UTF-16 and
// are handed on as UTF-8, the program's text everywhere; the console shows
// UTF-8 output as such.
#include "cli/Cli.h"
#include "cli/StandardDescriptors.h"
#include "host/Win32Text.h"

#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Without a command the Linux build opens its window; this build has none
// yet.
int NoWindow() {
    std::fprintf(stderr,
                 "h8sxwriter: this build has no window yet; give a command (write, erase, monitor, reset, list, "
                 "rates; h8sxwriter --help)\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
    OpenStandardDescriptors();
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Narrow(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    if (IsCliCommand(argc, argv.data())) return CliMain(argc, argv.data());
    return NoWindow();
}
