// SPDX-License-Identifier: GPL-2.0-or-later
// The serial ports of the system the program runs on, as providers of the
// driver layer. Each platform has one implementation, chosen by the build:
// the tty backend on Linux (link/TtyProvider.h), the COM-port backend on
// Windows (link/ComProvider.h).
//
// MakeSystemProvider: every FTDI converter the system shows, in a stable
// order, each listed with its serial number; an empty list says why in
// Reason().
// MakePortProvider(port): exactly the one port named (/dev/ttyUSB0 on Linux,
// COM3 or \\.\COM12 on Windows).
// MakeFtdiSerialProvider(serial): the FTDI converter whose USB serial number
// is exactly `serial`, found again at every listing and open wherever it
// enumerates (--port ftdi:SERIAL).
#pragma once

#include "link/Provider.h"

#include <memory>
#include <string>

std::unique_ptr<LinkProvider> MakeSystemProvider();
std::unique_ptr<LinkProvider> MakePortProvider(const std::string& port);
std::unique_ptr<LinkProvider> MakeFtdiSerialProvider(const std::string& serial);
