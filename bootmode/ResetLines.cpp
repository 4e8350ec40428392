#include "bootmode/ResetLines.h"

#include "core/FormCore.h"
#include "link/Driver.h"

void EnterBootMode(FormCore& form) {
    // RTS is cleared before the restart pulse on DTR, so the chip comes up in
    // its boot program.
    ClearDtr(DeviceHandle);
    ClearRts(DeviceHandle);
    form.WaitForTicks(1);
    SetDtr(DeviceHandle);
    ClearRts(DeviceHandle);
}

bool ResetTarget(FormCore& form) {
    // RTS is set for the whole pulse, so the chip starts its user program.
    bool linesSet = SetRts(DeviceHandle) == LINK_OK;
    linesSet = SetDtr(DeviceHandle) == LINK_OK && linesSet;
    {
        // The wait runs the message pump with LinkBusy possibly clear; the
        // write command must not start inside it.
        TargetOperation running(form);
        form.WaitForTicks(2);
    }
    linesSet = ClearDtr(DeviceHandle) == LINK_OK && linesSet;
    form.LinkBusy = 0;
    if (linesSet) return true;
    // A pseudo-terminal has no modem lines and refuses them, while it still
    // carries bytes; a converter that is gone answers nothing at all.
    uint32_t rx = 0, tx = 0, events = 0;
    return GetStatus(DeviceHandle, &rx, &tx, &events) == LINK_OK;
}
