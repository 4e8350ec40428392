// SPDX-License-Identifier: GPL-2.0-or-later
// The COM-port backend's names: ports as the user gives them, FTDI device
// instance IDs as SetupAPI gives them, and the latency remark.
#include "link/ComDevice.h"
#include "link/ComProvider.h"

#include <gtest/gtest.h>

namespace {

TEST(ComNames, PortsAsTheUserGivesThem) {
    struct Case {
        const char* given;
        const char* path;  // ComDevicePath
        const char* name;  // ComPortName
        const char* open;  // ComOpenPath
    };
    const Case cases[] = {
        {"COM3", "\\\\.\\COM3", "COM3", "\\\\.\\COM3"},
        {"com12", "\\\\.\\COM12", "COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM12", "\\\\.\\COM12", "COM12", "\\\\.\\COM12"},
        {"\\\\.\\com7", "\\\\.\\COM7", "COM7", "\\\\.\\COM7"},
        {"COM0", "", "", "COM0"},
        {"COM", "", "", "COM"},
        {"COM1234", "", "", "COM1234"},
        {"COMX", "", "", "COMX"},
        {"/dev/ttyUSB0", "", "", "/dev/ttyUSB0"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComDevicePath(c.given), c.path) << c.given;
        EXPECT_EQ(ComPortName(c.given), c.name) << c.given;
        EXPECT_EQ(ComOpenPath(c.given), c.open) << c.given;
    }
}

// The serial is the third +-separated part of an FTDIBUS instance ID with VID_0403, matched
// without regard to case. A trailing A is dropped, but B stays, and a lone A is kept. Another bus,
// another vendor or a missing part gives an empty string.
TEST(ComNames, SerialNumbersOfFtdiInstanceIds) {
    struct Case {
        const char* id;
        const char* serial;
    };
    const Case cases[] = {
        {"FTDIBUS\\VID_0403+PID_6001+A1B2C3D4A\\0000", "A1B2C3D4"},
        {"ftdibus\\vid_0403+pid_6015+DN05XYZA\\0000", "DN05XYZ"},
        {"FTDIBUS\\VID_0403+PID_6010+FT1234B\\0000", "FT1234B"},  // a second channel keeps its letter
        {"FTDIBUS\\VID_0403+PID_6001+A\\0000", "A"},
        {"FTDIBUS\\VID_0403+PID_6001\\0000", ""},
        {"FTDIBUS\\VID_1234+PID_6001+A1B2C3D4A\\0000", ""},
        {"USB\\VID_0403&PID_6001\\A1B2C3D4", ""},
        {"ACPI\\PNP0501\\1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialOfFtdiInstance(c.id), c.serial) << c.id;
}

// LatencyNotice says nothing at 0 and 1 ms. At 16 ms its text starts with the port name and the
// latency, gives the extra time per 128 KiB and names the Latency Timer setting.
TEST(ComNames, LatencyRemarkAboveOneMillisecondOnly) {
    EXPECT_EQ(LatencyNotice("COM3", 0), "");
    EXPECT_EQ(LatencyNotice("COM3", 1), "");
    const std::string at16 = LatencyNotice("COM3", 16);
    EXPECT_EQ(at16.rfind("COM3: the converter's latency timer is 16 ms", 0), 0u) << at16;
    EXPECT_NE(at16.find("up to 16 s more per 128 KiB"), std::string::npos) << at16;
    EXPECT_NE(at16.find("Latency Timer"), std::string::npos) << at16;
}

}  // namespace
