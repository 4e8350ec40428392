// SPDX-License-Identifier: GPL-2.0-or-later
#include "session/Session.h"

#include "bootmode/WriteCommand.h"
#include "core/FormCore.h"
#include "image/TransferImage.h"
#include "monitor/ReceivePump.h"

void Timer1Timer(FormCore& form) {
    MonitorReceivePump(form);
    form.CountDownTick();
}

WriteOutcome Button1Click(FormCore& form) {
    // The lambda is the transfer step that the write command runs; TransferImage reads whichever
    // file the user chooses.
    return Button1Click(form, [](FormCore& f) { return TransferImage(f); });
}
