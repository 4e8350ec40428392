// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/ComProvider.h"

#include "host/Win32Text.h"
#include "link/ComDevice.h"
#include "link/Driver.h"
#include "link/SystemPorts.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// The device setup class of serial and parallel ports ("Ports").
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Reads a REG_SZ value of at most 255 characters. The size passed leaves the last slot of the
// zeroed buffer untouched, so the text stays terminated even when the stored value lacks its own
// terminator. A missing value, a longer one or one of another type gives an empty string.
std::wstring RegistryString(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::wstring();
    return value;
}

// A missing value or one that is not a REG_DWORD gives 0, which FtdiComPort takes as an unknown
// latency timer and LatencyNotice ignores.
uint32_t RegistryNumber(HKEY key, const wchar_t* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

// The number after the three-letter prefix, for ordering: "COM10" gives 10 and "COM3" gives 3, so
// COM3 sorts first, unlike in a text comparison. A name of three characters or fewer gives 0.
int ComNumber(const std::string& port) { return port.size() > 3 ? std::atoi(port.c_str() + 3) : 0; }

// A prefix match: "A1B2" matches a listed "A1B2C3D4". An empty request matches nothing, so Open
// with an empty serial finds no device.
bool SerialMatches(const std::string& listed, const std::string& wanted) {
    return !wanted.empty() && listed.compare(0, wanted.size(), wanted) == 0;
}

using Lister = std::function<std::vector<FtdiComPort>(std::string* reason)>;

// A LinkProvider over a lister; the three Make functions below differ only in the lister they
// pass. It owns every ComDevice it opens, keyed by port name, so a second Open of the same live
// port returns the same device.
class ComProvider : public LinkProvider {
public:
    explicit ComProvider(Lister lister) : lister_(std::move(lister)) {}

    std::vector<Entry> List() override {
        reason_.clear();
        std::vector<Entry> entries;
        for (const FtdiComPort& p : lister_(&reason_)) entries.push_back({p.serial, p.port});
        return entries;
    }

    // Lists afresh on each call, so a converter plugged in since the last listing can be opened. A
    // match that is already open and alive is handed back without touching the port, while a dead
    // one is replaced by a fresh ComDevice::Open of the same port.
    uint32_t Open(const std::string& serial, LinkDevice** device) override {
        reason_.clear();
        notice_.clear();
        std::string listReason;
        const std::vector<FtdiComPort> ports = lister_(&listReason);
        for (const FtdiComPort& p : ports) {
            if (!SerialMatches(p.serial, serial)) continue;
            auto known = opened_.find(p.port);
            if (known != opened_.end() && !known->second->Dead()) {
                *device = known->second.get();
                return LINK_OK;
            }
            std::unique_ptr<ComDevice> com;
            // On failure ComDevice::Open has written its reason into reason_, and a dead device
            // already known for this port stays in opened_.
            const uint32_t status = ComDevice::Open(p.port, &com, &reason_);
            if (status != LINK_OK) return status;
            *device = com.get();
            // A dead device replaced here may still be referenced by a
            // caller's handle; keep it alive until the provider goes.
            if (known != opened_.end()) retired_.push_back(std::move(known->second));
            opened_[p.port] = std::move(com);
            // noticed_ limits the latency notice to the first successful open of each port. Later
            // opens, including a reopen after an unplug, leave notice_ empty.
            if (noticed_.insert(p.port).second) notice_ = LatencyNotice(p.port, p.latencyMs);
            return LINK_OK;
        }
        // Nothing matched: an empty listing passes on the lister's reason, and a non-empty one
        // names the serial. An empty request leaves the reason empty.
        if (ports.empty())
            reason_ = listReason;
        else if (!serial.empty())
            reason_ = "no converter has the serial number " + serial;
        return LINK_DEVICE_NOT_FOUND;
    }

    std::string Reason() const override { return reason_; }
    std::string Notice() const override { return notice_; }

private:
    Lister lister_;
    std::string reason_;
    std::string notice_;
    std::set<std::string> noticed_;
    // Devices by port name ("COM3"). A pointer handed to a caller stays valid as long as this map
    // or retired_ holds it.
    std::map<std::string, std::unique_ptr<ComDevice>> opened_;
    std::vector<std::unique_ptr<ComDevice>> retired_;
};

}  // namespace

// Tests the "FTDIBUS\" prefix and vendor 0403 on an upper-cased copy, but cuts the serial from the
// original text. For "FTDIBUS\VID_0403+PID_6001+A1B2C3D4A\0000", the text between the second '+'
// and the next '\' is "A1B2C3D4A", and dropping the channel letter gives "A1B2C3D4". Fewer than
// two '+' give an empty result; with no '\' after the second '+', substr takes the rest of the ID.
std::string SerialOfFtdiInstance(const std::string& instanceId) {
    std::string upper = instanceId;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("FTDIBUS\\", 0) != 0 || upper.find("VID_0403") == std::string::npos) return std::string();
    const size_t first = instanceId.find('+');
    const size_t second = first == std::string::npos ? first : instanceId.find('+', first + 1);
    if (second == std::string::npos) return std::string();
    std::string serial = instanceId.substr(second + 1, instanceId.find('\\', second) - second - 1);
    // The driver appends the channel's letter; the first (or only) channel's
    // "A" is not part of the converter's serial number.
    if (serial.size() > 1 && serial.back() == 'A') serial.pop_back();
    return serial;
}

std::string LatencyNotice(const std::string& port, uint32_t latencyMs) {
    if (latencyMs <= 1) return std::string();
    // Every block of the write waits for its reply, which the driver holds
    // up to the latency timer: 1024 blocks of 128 bytes are 128 KiB.
    const double extra = latencyMs * 1024 / 1000.0;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", extra);
    return port + ": the converter's latency timer is " + std::to_string(latencyMs) +
           " ms, so every block's reply waits up to " + std::to_string(latencyMs) + " ms (up to " + seconds +
           " s more per 128 KiB written); set it to 1 ms in the Device Manager: the port's Properties, "
           "Port Settings, Advanced, Latency Timer";
}

// Walks the present devices of the Ports class. A device is skipped when its instance ID is not
// FTDI's, its registry key cannot be opened or its PortName is not a COM port name, so one bad
// entry does not hide the others.
std::vector<FtdiComPort> ListFtdiComPorts() {
    std::vector<FtdiComPort> ports;
    HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t id[512] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &device, id, sizeof id / sizeof id[0], nullptr)) continue;
        const std::string serial = SerialOfFtdiInstance(Narrow(id));
        if (serial.empty()) continue;
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        FtdiComPort p;
        p.serial = serial;
        // ComPortName turns the registry's text into "COMn" and gives empty for anything else,
        // which drops the device at the push below.
        p.port = ComPortName(Narrow(RegistryString(key, L"PortName")));
        p.latencyMs = RegistryNumber(key, L"LatencyTimer");
        RegCloseKey(key);
        if (!p.port.empty()) ports.push_back(p);
    }
    SetupDiDestroyDeviceInfoList(set);
    std::sort(ports.begin(), ports.end(),
              [](const FtdiComPort& a, const FtdiComPort& b) { return ComNumber(a.port) < ComNumber(b.port); });
    return ports;
}

std::unique_ptr<LinkProvider> MakeComProvider() {
    // The reason is written only when no converter is found; otherwise the caller's string is left
    // as it was.
    return std::make_unique<ComProvider>([](std::string* reason) {
        std::vector<FtdiComPort> ports = ListFtdiComPorts();
        if (ports.empty())
            *reason =
                "no FTDI converter found: no COM port of USB vendor 0403 (is FTDI's driver installed? see the "
                "Device Manager, Ports)";
        return ports;
    });
}

// The check for the port runs again on every List and Open. A port that exists but is busy or
// forbidden still counts, so the later ComDevice::Open is the one that reports why it cannot be
// used.
std::unique_ptr<LinkProvider> MakeComPortProvider(const std::string& port) {
    return std::make_unique<ComProvider>([port](std::string* reason) {
        std::vector<FtdiComPort> ports;
        const std::string name = ComPortName(port);
        // Is the port there? An open without access rights touches nothing;
        // a port another program has open is there too.
        HANDLE h = CreateFileW(Widen(ComOpenPath(port)).c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (error != ERROR_SUCCESS && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            *reason = port + ": " + SystemMessage(error);
            return ports;
        }
        FtdiComPort p;
        p.port = port;
        // The serial falls back to "COM5" for a port that is no listed converter, or to the text
        // itself when ComPortName does not recognise it. A listed FTDI converter on the same port
        // supplies its own serial and latency timer instead.
        p.serial = name.empty() ? port : name;
        for (const FtdiComPort& f : ListFtdiComPorts())
            if (!name.empty() && f.port == name) {
                p.serial = f.serial;
                p.latencyMs = f.latencyMs;
            }
        ports.push_back(p);
        return ports;
    });
}

// Keeps only converters whose serial equals `serial` exactly. When none does, the reason lists
// every serial present, as "A1, B2", or says that none is plugged in.
std::unique_ptr<LinkProvider> MakeFtdiSerialProvider(const std::string& serial) {
    return std::make_unique<ComProvider>([serial](std::string* reason) {
        std::vector<FtdiComPort> ports;
        std::string there;
        for (const FtdiComPort& p : ListFtdiComPorts()) {
            if (p.serial == serial) ports.push_back(p);
            there += (there.empty() ? "" : ", ") + p.serial;
        }
        if (ports.empty())
            *reason = "no FTDI converter has the serial number " + serial +
                      (there.empty() ? "; none is plugged in" : "; there are: " + there);
        return ports;
    });
}

// These bind the provider names declared in link/SystemPorts.h to the COM providers of this file.
std::unique_ptr<LinkProvider> MakeSystemProvider() { return MakeComProvider(); }
std::unique_ptr<LinkProvider> MakePortProvider(const std::string& port) { return MakeComPortProvider(port); }
