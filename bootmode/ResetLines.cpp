#include "bootmode/ResetLines.h"

#include "core/FormCore.h"
#include "link/Driver.h"

namespace {

// Drives one line of the wiring to its set or cleared state.
void Drive(ModemLine line, bool inverted, bool set) {
    const bool high = set != inverted;
    if (line == ModemLine::Dtr)
        high ? SetDtr(DeviceHandle) : ClearDtr(DeviceHandle);
    else
        high ? SetRts(DeviceHandle) : ClearRts(DeviceHandle);
}

void SetReset(const LineWiring& w, bool set) { Drive(w.reset, w.resetInverted, set); }
void SetMode(const LineWiring& w, bool set) { Drive(w.mode, w.modeInverted, set); }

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

void ResetTarget(FormCore& form) {
    // The mode line is set for the whole pulse, so the chip starts its user
    // program.
    const LineWiring w = form.Wiring;
    SetMode(w, true);
    SetReset(w, true);
    {
        // The wait runs the message pump with LinkBusy possibly clear; the
        // write command must not start inside it.
        TargetOperation running(form);
        form.WaitForTicks(WaitTicks(w, 2));
    }
    SetReset(w, false);
    form.LinkBusy = 0;
}
