// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/Cli.h"

#include "cli/CliArgs.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "host/Console.h"
#include "packaging/BuildRevision.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kExitHelp =
    "Exit status: 0 success, 1 a failure of the target or the link, 2 a usage or\n"
    "file error.\n";

constexpr CommandSet kProgram = CommandBit(CliCommand::None);

// The block on the link options, for the program or a command that takes them.
std::string LinkHelp(CommandSet scope) {
    const std::string lines = OptionsHelp(scope, HelpPlace::Link);
    if (lines.empty()) return "";
    return "Link (before or after the command):\n" + lines +
           "  Without either, the first FTDI converter found is used.\n";
}

void PrintProgramHelp() {
    std::string commands;
    for (size_t k = 0; k < kCliCommandCount; ++k) {
        const CliCommandEntry& c = kCliCommands[k];
        char line[160];
        std::snprintf(line, sizeof line, "  %-17s%s\n", c.synopsis, c.summary);
        commands += line;
    }
    std::printf(
        "Usage: h8sxwriter [--port PATH | --sim[=OPTS]]   the window\n"
        "       h8sxwriter COMMAND [ARGUMENTS] [OPTIONS]  the command line\n"
        "\n"
        "A flash writer for the Renesas H8SX/1622 through its serial boot mode over an\n"
        "FTDI USB-to-serial converter, with a serial monitor and a simulated board.\n"
        "\n"
        "Commands:\n"
        "%s"
        "\n"
        "%s"
        "\n"
        "%s"
        "%s",
        commands.c_str(), LinkHelp(kProgram).c_str(), OptionsHelp(kProgram, HelpPlace::Options).c_str(), kExitHelp);
}

void PrintCommandHelp(const CliCommandEntry& c) {
    const CommandSet scope = CommandBit(c.command);
    std::string help = std::string("Usage: h8sxwriter ") + c.usage + "\n\n" + c.intro +
                       OptionsHelp(scope, HelpPlace::Options) + c.outro;
    const std::string link = LinkHelp(scope);
    if (!link.empty()) help += "\n" + link;
    // Every command's help ends with its exit statuses, after a blank line.
    if (help.size() < 2 || help.compare(help.size() - 2, 2, "\n\n") != 0) help += "\n";
    help += c.exitStatus ? c.exitStatus : kExitHelp;
    std::fputs(help.c_str(), stdout);
}

int UsageError(const CliArgs& a) {
    std::fprintf(stderr, "h8sxwriter: %s\n", a.error.c_str());
    if (const CliCommandEntry* c = FindCommandEntry(a.command)) {
        std::fprintf(stderr, "Usage: h8sxwriter %s\nTry 'h8sxwriter %s --help'.\n", c->usage, c->name);
    } else {
        std::string names;
        for (size_t k = 0; k < kCliCommandCount; ++k) names += (k ? ", " : "") + std::string(kCliCommands[k].name);
        std::fprintf(stderr,
                     "Usage: h8sxwriter [--port PATH | --sim[=OPTS]] [COMMAND [ARGUMENTS]]\n"
                     "Commands: %s. Try 'h8sxwriter --help'.\n",
                     names.c_str());
    }
    return kExitUsage;
}

}  // namespace

bool IsCliCommand(int argc, char** argv) { return LooksLikeCliCommand(argc, argv); }

int CliMain(int argc, char** argv) {
    const CliArgs a = ParseCliArgs(argc, argv);
    if (!a.ok) return UsageError(a);
    if (a.help) {
        if (const CliCommandEntry* c = FindCommandEntry(a.command))
            PrintCommandHelp(*c);
        else
            PrintProgramHelp();
        return kExitOk;
    }
    if (a.version) {
        // A build from a git work tree names its revision too.
        if (*BuildRevision())
            std::printf("h8sxwriter %s (git %s)\n", H8SXWRITER_VERSION, BuildRevision());
        else
            std::printf("h8sxwriter %s\n", H8SXWRITER_VERSION);
        return kExitOk;
    }
    // A reader that goes away (`h8sxwriter write ... | head -3`) must not end
    // a write half-way and leave the target in boot mode: output to it just
    // fails from then on.
    IgnoreBrokenPipes();
    if (const CliCommandEntry* c = FindCommandEntry(a.command)) return c->run(a);
    // Only link options: they belong to the window, which main() starts.
    CliArgs noCommand = a;
    noCommand.error = "no command given";
    return UsageError(noCommand);
}
