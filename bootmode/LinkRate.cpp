// SPDX-License-Identifier: GPL-2.0-or-later
#include "bootmode/LinkRate.h"

#include "core/FormCore.h"
#include "link/Driver.h"

// Records the rate before the driver call and returns the driver's status untouched.
uint32_t SetLinkRate(FormCore& form, uint32_t rate) {
    form.LinkRate = rate;
    return SetBaudRate(DeviceHandle, rate);
}
