// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/LinkSetup.h"

#include "cli/Commands.h"
#include "core/FormCore.h"
#include "link/Driver.h"
#include "session/Connection.h"

#include <cstdio>
#include <string>

namespace {

// Returns `status` unchanged, so a caller can print and return in one expression.
int Report(const std::string& error, int status) {
    std::fprintf(stderr, "h8sxwriter: %s\n", error.c_str());
    return status;
}

}  // namespace

int CheckLink(LinkChoice& link) {
    std::string error;
    return CheckLinkChoice(link, &error) ? kLinkReady : Report(error, kExitUsage);
}

int InstallLink(const LinkChoice& link, std::string* message) {
    std::string error;
    if (InstallLinkChoice(link, &error)) return kLinkReady;
    // A failed install that left no message still gets one, so the printed line and *message are
    // never empty.
    if (error.empty()) error = "the link could not be set up";
    if (message) *message = error;
    return Report(error, kExitFailure);
}

int SetUpLink(LinkChoice& link) {
    const int checked = CheckLink(link);
    // The install runs only after a successful check; a check failure returns its usage status and
    // nothing is installed.
    return checked != kLinkReady ? checked : InstallLink(link);
}

bool ConnectAsStartUp(FormCore& form, const CliArgs& args) {
    // FormShow's start-up connection comes first, so the --lines and --reset-ms values below
    // replace what the options file set.
    FormShow(form);
    if (args.lines) {
        form.Wiring.reset = args.lines->reset;
        form.Wiring.resetInverted = args.lines->resetInverted;
        form.Wiring.mode = args.lines->mode;
        form.Wiring.modeInverted = args.lines->modeInverted;
    }
    if (args.resetMs) form.Wiring.resetMs = *args.resetMs;
    WireSimulatedBoard(form);
    // True only when the start-up left a device handle open.
    return DeviceHandle != nullptr;
}
