// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/FormCore.h"

// Returns only once the tick's CountDownTick brings WaitTicks to zero.
void FormCore::WaitForTicks(int32_t n) {
    WaitTicks = n;
    while (WaitTicks != 0) ProcessMessages();
}

void FormCore::SoundBeep() {
    if (SoundTicked()) SystemBeep();
}
