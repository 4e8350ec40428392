// SPDX-License-Identifier: GPL-2.0-or-later
// h8sxwriter.exe: with a command it is the command line; without one it
// opens the two windows on the link that --port COMn or --sim[=...] chose.
//
// The executable is a console program. Started from a console, a command
// prints there and the shell waits for its exit status, as for any console
// program (a program of the windows subsystem would be left running in the
// background by cmd.exe and PowerShell, its status lost and its output mixed
// into the next prompt). Started from Explorer, the system makes a console
// for it alone; the window then lets go of that console, which closes.
#include "cli/Cli.h"
#include "cli/CliArgs.h"
#include "cli/StandardDescriptors.h"
#include "session/LinkChoice.h"
#include "winapp/MainWindow.h"
#include "winapp/MonitorWindow.h"
#include "winapp/Text.h"

#include "winapp/Win32.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Usage(const std::string& error) {
    std::fprintf(stderr, "h8sxwriter: %s\n%s", error.c_str(), WindowUsage().c_str());
    return 2;
}

// The console the system made for this process alone (it was started from
// Explorer) is given back; a console shared with the shell that started the
// program is kept.
void LeaveOwnConsole() {
    DWORD processes[2];
    if (GetConsoleWindow() && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace

int wmain(int argc, wchar_t** wideArgv) {
    OpenStandardDescriptors();
    // The console shows the program's UTF-8 output as such.
    SetConsoleOutputCP(CP_UTF8);
    // The arguments in UTF-8, as the rest of the program takes text.
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(Narrow(wideArgv[i]));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    if (IsCliCommand(argc, argv.data())) return CliMain(argc, argv.data());

    LinkChoice choice;
    std::string error;
    if (!ParseWindowOptions(argc, argv.data(), &choice, &error)) return Usage(error);
    if (!InstallLinkChoice(choice, &error)) {
        std::fprintf(stderr, "h8sxwriter: %s\n", error.c_str());
        return 1;
    }
    LeaveOwnConsole();

    // The main window, shown (its first show connects), then the monitor
    // window, hidden; the loop runs until the main window closes.
    Form1 = new TForm1;
    Form1->Show();
    Form2 = new TForm2(*Form1);
    const int status = Form1->RunMessageLoop();
    delete Form2;
    delete Form1;
    return status;
}
