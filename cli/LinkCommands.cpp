// SPDX-License-Identifier: GPL-2.0-or-later
// `reset`, `list` and `sim`: the small commands around the link.
#include "cli/Commands.h"
#include "cli/ConsoleForm.h"
#include "cli/LinkSetup.h"

#include "bootmode/ResetLines.h"
#include "link/Provider.h"
#include "monitor/Monitor.h"
#include "sim/SimPty.h"

#include <cstdio>

int RunReset(const CliArgs& args) {
    LinkChoice link = args.link;
    // SetUpLink takes the choice by non-const reference and may adjust it, so it works on a copy
    // of args.link.
    if (int status = SetUpLink(link); status != kLinkReady) return status;
    ConsoleForm form;
    if (!ConnectAsStartUp(form, args)) return kExitFailure;
    // The program starts talking at once, and at the monitor's rate.
    UseMonitorRate(form);
    // ResetTarget failing is reported as a lost link, and the command ends with the failure
    // status.
    if (!ResetTarget(form)) {
        std::fprintf(stderr, "h8sxwriter: the link was lost (the converter unplugged or the port gone)\n");
        return kExitFailure;
    }
    return kExitOk;
}

int RunList(const CliArgs& args) {
    LinkChoice link = args.link;
    if (int status = SetUpLink(link); status != kLinkReady) return status;
    LinkProvider* provider = CurrentLinkProvider();
    // Without an installed provider the list is empty, so the command ends in the failure branch
    // below.
    const std::vector<LinkProvider::Entry> all = provider ? provider->List() : std::vector<LinkProvider::Entry>{};
    // Each converter gets one tab-separated line: its index from 0, its serial and its path.
    for (size_t i = 0; i < all.size(); ++i) std::printf("%zu\t%s\t%s\n", i, all[i].serial.c_str(), all[i].path.c_str());
    if (all.empty()) {
        const std::string reason = provider ? provider->Reason() : std::string();
        // The provider's own reason is printed when it gives one, otherwise the generic text.
        std::fprintf(stderr, "h8sxwriter: %s\n", reason.empty() ? "no converter found" : reason.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

int RunSim(const CliArgs& args) {
    // The board's options, with or without --sim.
    LinkChoice link = args.link;
    // The kind is forced to Sim whatever --port said. The choice is only checked here, never
    // installed, and RunSimPty receives the checked sim options.
    link.kind = LinkChoice::Kind::Sim;
    if (int status = CheckLink(link); status != kLinkReady) return status;
    return RunSimPty(args.ptyLink, link.sim);
}
