// SPDX-License-Identifier: GPL-2.0-or-later
// Providers of Windows COM ports for the driver layer (link/SystemPorts.h
// on Windows).
//
// ListFtdiComPorts: every present FTDI converter's COM port (USB vendor 0403
// under FTDI's driver) through SetupAPI: the device instance ID
// "FTDIBUS\VID_0403+PID_6001+A1B2C3D4A\0000" gives the serial number (the
// text after the second '+', less the trailing channel letter "A" of a first
// or only channel), the device's registry key gives PortName ("COM3") and
// LatencyTimer (ms; 0 when it has none). Ordered by COM number (COM3 before
// COM10). Nothing here opens a port; a failing query gives an empty list.
//
// MakeComProvider lists those; MakeComPortProvider(port) lists exactly the
// one port named ("COM3", "\\.\COM12"), while the system knows a device by
// that name, under its FTDI serial number when it is a listed converter's,
// otherwise under its name ("COM5"). Both open the first listed device whose
// serial number equals the requested text or begins with it.
//
// Reason() after an empty List or a failed Open says why: "no FTDI converter
// found: ...", "COM7: " and the system's message, or ComDevice::Open's
// reason.
// Notice() after an open of a converter whose latency timer is above 1 ms:
// once per port, how much that slows a write and how to set it to 1 ms. The
// registry is only read, never written.
#pragma once

#include "link/Provider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FtdiComPort {
    std::string serial;
    std::string port;        // "COM3"
    uint32_t latencyMs = 0;  // the driver's LatencyTimer; 0 when unknown
};

std::vector<FtdiComPort> ListFtdiComPorts();

// The serial number in an FTDI device instance ID, empty when it is none.
std::string SerialOfFtdiInstance(const std::string& instanceId);
// The operator's note about a latency timer of `latencyMs` on `port`; empty
// at 1 ms or below.
std::string LatencyNotice(const std::string& port, uint32_t latencyMs);

std::unique_ptr<LinkProvider> MakeComProvider();
std::unique_ptr<LinkProvider> MakeComPortProvider(const std::string& port);
