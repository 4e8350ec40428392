// SPDX-License-Identifier: GPL-2.0-or-later
// `monitor`: the terminal serial monitor.
//
// It connects as the start-up does, with the connection's messages on
// standard error, since standard output carries the target's bytes, and
// switches the link to the monitor's 38400 bit/s as VIEW does. With --reset
// it restarts the target into its program as CPU_RESET does, then gives the
// program two ticks to start before any input goes out (a starting chip loses
// what reaches it). From then on received bytes go to standard output,
// unchanged, through the receive pump of every tick; bytes from standard
// input go to the target while the link is idle. A terminal on standard
// input is put in raw mode (restored on every way out) and Ctrl-] quits. From
// a pipe or a file, the monitor ends one second after the input's end once
// the target has fallen quiet. --seconds N ends it after N seconds instead.
// SIGINT, SIGTERM and SIGHUP end it cleanly. Enter on the terminal (a CR in
// raw mode) sends what --eol chose; piped input goes out unchanged.
//
// On a terminal, a last line the target left open is ended at the end, so
// the shell's prompt does not overwrite it.
//
// A link that goes away (the converter unplugged, a pty's far end gone) ends
// the monitor with a line on standard error and exit status 1.
//
// `write --monitor` runs the same monitor (RunMonitorOn) on the write's
// connection once the write is done.
#include "cli/Commands.h"
#include "cli/ConsoleForm.h"
#include "cli/LinkSetup.h"
#include "cli/StopSignals.h"

#include "host/Console.h"
#include "link/Driver.h"
#include "monitor/Monitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr unsigned char kQuitKey = 0x1D;  // Ctrl-]
constexpr auto kDrain = std::chrono::seconds(1);
constexpr auto kLinkCheck = std::chrono::milliseconds(500);

}  // namespace

int RunMonitor(const CliArgs& args) {
    LinkChoice link = args.link;
    if (int status = SetUpLink(link); status != kLinkReady) return status;

    ConsoleForm form(ConsoleForm::Verbosity::Normal, stderr);
    if (!ConnectAsStartUp(form, args)) return kExitFailure;
    return RunMonitorOn(form, args);
}

int RunMonitorOn(ConsoleForm& form, const CliArgs& args) {
    using SteadyClock = std::chrono::steady_clock;
    MonitorView(form);
    StandardInput input;
    const bool interactive = input.Interactive();
    if (interactive) std::fprintf(stderr, "monitor at 38400 bit/s; Ctrl-] quits\n");
    StopSignals signals;

    // The target's bytes are shown from here on, so the restart's start-up
    // text appears too.
    RawOutput(1);
    form.SetMonitorOutput(1);
    // A reader of standard output that takes nothing must not keep the
    // monitor past its end: writes give up then (and on a stop signal).
    // (Capped at about 30 years, which the clock's type still holds.)
    const auto seconds =
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::min(args.seconds, 1e9)));
    // The restart's two ticks come before the count of --seconds begins.
    if (args.seconds >= 0) form.SetMonitorEnd(SteadyClock::now() + seconds + std::chrono::milliseconds(300));
    if (args.reset) {
        CpuReset(form);
        form.WaitForTicks(2);
    }

    bool quit = false;
    bool inputEnded = false;
    auto inputEnd = SteadyClock::now();

    form.WatchInput(input.Waitable(), [&] {
        unsigned char buf[256];
        const long n = input.Read(buf, sizeof buf);
        if (n < 0) return;
        if (n == 0) {
            form.UnwatchInput(input.Waitable());
            inputEnded = true;
            inputEnd = SteadyClock::now();
            if (interactive) quit = true;  // the terminal went away
            return;
        }
        std::string send(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        if (interactive) {
            const size_t quitAt = send.find(static_cast<char>(kQuitKey));
            if (quitAt != std::string::npos) {
                send.erase(quitAt);
                quit = true;
            }
            if (args.enter != "\r") {
                std::string translated;
                for (char c : send) {
                    if (c == '\r')
                        translated += args.enter;
                    else
                        translated += c;
                }
                send.swap(translated);
            }
        }
        if (!send.empty() && !form.LinkBusy) {
            uint32_t written = 0;
            WriteBytes(DeviceHandle, reinterpret_cast<const uint8_t*>(send.data()), static_cast<uint32_t>(send.size()),
                       &written);
        }
    });

    const auto start = SteadyClock::now();
    if (args.seconds >= 0) form.SetMonitorEnd(start + seconds);
    uint64_t seenBytes = form.MonitorBytes();
    auto lastOutput = start;
    // The receive pump does not look at the link's status; the monitor asks
    // now and then whether the converter is still there.
    auto nextLinkCheck = start;
    bool linkLost = false;
    while (!quit && PendingStopSignal() == 0) {
        form.ProcessMessages();
        const auto now = SteadyClock::now();
        if (now >= nextLinkCheck && !form.LinkBusy) {
            nextLinkCheck = now + kLinkCheck;
            uint32_t rx = 0, tx = 0, events = 0;
            if (GetStatus(DeviceHandle, &rx, &tx, &events) != LINK_OK) {
                linkLost = true;
                break;
            }
        }
        if (form.MonitorBytes() != seenBytes) {
            seenBytes = form.MonitorBytes();
            lastOutput = now;
        }
        if (args.seconds >= 0) {
            if (now - start >= std::chrono::duration<double>(args.seconds)) break;
        } else if (inputEnded && !interactive) {
            const auto quietSince = lastOutput > inputEnd ? lastOutput : inputEnd;
            if (now - quietSince >= kDrain) break;
        }
    }
    form.UnwatchInput(input.Waitable());

    // The target's last line, ended on a terminal.
    if (IsTerminal(1) && !form.MonitorOutputCut() && form.LastMonitorByte() >= 0 && form.LastMonitorByte() != '\n') {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (linkLost) {
        std::fprintf(stderr, "h8sxwriter: the link was lost (the converter unplugged or the port gone)\n");
        return kExitFailure;
    }
    return kExitOk;
}
