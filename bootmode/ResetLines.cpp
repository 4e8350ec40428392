// SPDX-License-Identifier: GPL-2.0-or-later
#include "bootmode/ResetLines.h"

#include "core/FormCore.h"
#include "link/Driver.h"

namespace {

// Drives one line of the wiring to its set or cleared state; true when the
// driver did.
bool Drive(ModemLine line, bool inverted, bool set) {
    const bool high = set != inverted;
    uint32_t status;
    if (line == ModemLine::Dtr)
        status = high ? SetDtr(DeviceHandle) : ClearDtr(DeviceHandle);
    else
        status = high ? SetRts(DeviceHandle) : ClearRts(DeviceHandle);
    return status == LINK_OK;
}

bool SetReset(const LineWiring& w, bool set) { return Drive(w.reset, w.resetInverted, set); }
bool SetMode(const LineWiring& w, bool set) { return Drive(w.mode, w.modeInverted, set); }

int32_t WaitTicks(const LineWiring& w, int32_t usual) { return w.resetMs ? TicksForMs(w.resetMs) : usual; }

}  // namespace

void EnterBootMode(FormCore& form) {
    // The mode line is cleared before the restart pulse, so the chip comes up
    // in its boot program.
    const LineWiring w = form.Wiring;
    SetReset(w, false);
    SetMode(w, false);
    form.WaitForTicks(WaitTicks(w, 1));
    SetReset(w, true);
    SetMode(w, false);
    if (w.resetMs) form.WaitForTicks(TicksForMs(w.resetMs));
}

bool ResetTarget(FormCore& form) {
    // The mode line is set for the whole pulse, so the chip starts its user
    // program.
    const LineWiring w = form.Wiring;
    bool linesSet = SetMode(w, true);
    linesSet = SetReset(w, true) && linesSet;
    {
        // The wait runs the message pump with LinkBusy possibly clear; the
        // write command must not start inside it.
        TargetOperation running(form);
        form.WaitForTicks(WaitTicks(w, 2));
    }
    linesSet = SetReset(w, false) && linesSet;
    form.LinkBusy = 0;
    if (linesSet) return true;
    // A pseudo-terminal has no modem lines and refuses them, while it still
    // carries bytes; a converter that is gone answers nothing at all.
    uint32_t rx = 0, tx = 0, events = 0;
    return GetStatus(DeviceHandle, &rx, &tx, &events) == LINK_OK;
}
