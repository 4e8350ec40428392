// SPDX-License-Identifier: GPL-2.0-or-later
// The driver calls of a start-up connection that finds converter FT6A2B3C.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string> kConnectCalls = {
    "ListSerialNumber", "OpenBySerialNumber FT6A2B3C",  "SetBaudRate 19200", "SetDataCharacteristics 8 0 0",
    "SetTimeouts 0 0",  "SetUsbParameters 10000 10000",
};
