#include "session/Connection.h"

#include "bootmode/LinkRate.h"
#include "core/FormCore.h"
#include "host/Files.h"
#include "link/Driver.h"
#include "link/Provider.h"
#include "session/WiringOptions.h"
#include "sim/SimProvider.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Loaded { Read, Created, None };

// Reads the three settings bytes from `path`, or, if `mayCreate`, creates the
// file holding "113" when it cannot be read. Anything but a regular file
// counts as a file that cannot be read, and is never written.
Loaded LoadSettings(const std::string& path, uint8_t settings[3], bool mayCreate = true) {
    if (std::FILE* in = OpenRegularFile(path, "rb")) {
        uint8_t bytes[3];
        const size_t got = std::fread(bytes, 1, sizeof bytes, in);
        std::fclose(in);
        for (size_t i = 0; i < 3; ++i) settings[i] = i < got ? bytes[i] : 0xFF;
        return Loaded::Read;
    }
    if (!mayCreate) return Loaded::None;
    std::FILE* out = OpenRegularFile(path, "wb");
    if (!out) return Loaded::None;
    const uint8_t created[3] = {'1', '1', '3'};
    const bool ok = std::fwrite(created, 1, sizeof created, out) == sizeof created;
    if (std::fclose(out) != 0 || !ok) {
        RemoveFile(path);  // a half-written file would be read next time
        return Loaded::None;
    }
    for (int i = 0; i < 3; ++i) settings[i] = created[i];
    return Loaded::Created;
}

}  // namespace

bool IsSystemProgramDir(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/local/games"})
        if (d == system) return true;
    return false;
}

SettingsPlaces DefaultSettingsPlaces() {
    SettingsPlaces places;
    places.executableDir = ExecutableDir();
    places.executableDirIsSystem = IsSystemProgramDir(places.executableDir);
    const std::string base = UserConfigDir();
    if (!base.empty()) places.configDir = JoinPath(base, "h8sxwriter");
    return places;
}

void WireSimulatedBoard(const FormCore& form) {
    if (auto* sim = dynamic_cast<SimProvider*>(CurrentLinkProvider()))
        sim->Board().SetWiring(form.Wiring.reset == ModemLine::Rts, form.Wiring.modeInverted);
}

void FormShow(FormCore& form) { FormShow(form, DefaultSettingsPlaces()); }

void FormShow(FormCore& form, const SettingsPlaces& places) {
    form.LinkBusy = 1;
    form.MonitorRateSet = 0;

    // 1. The settings file: next to the executable (there only read, when
    //    that is a system directory), else in the user's configuration
    //    folder (made on demand).
    Loaded loaded = Loaded::None;
    std::string settingsDir;
    if (!places.executableDir.empty()) {
        loaded = LoadSettings(JoinPath(places.executableDir, kSettingsFileName), form.Settings,
                              !places.executableDirIsSystem);
        settingsDir = places.executableDir;
    }
    if (loaded == Loaded::None && !places.configDir.empty() && MakeDirs(places.configDir)) {
        loaded = LoadSettings(JoinPath(places.configDir, kSettingsFileName), form.Settings);
        settingsDir = places.configDir;
    }

    // The board's wiring, when one is kept beside the settings file.
    if (loaded != Loaded::None) {
        const std::string options = JoinPath(settingsDir, kOptionsFileName);
        std::vector<std::string> problems;
        LoadWiringOptions(options, &form.Wiring, &problems);
        for (const std::string& p : problems) std::fprintf(stderr, "h8sxwriter: %s: %s\n", options.c_str(), p.c_str());
        WireSimulatedBoard(form);
    }

    if (loaded == Loaded::None) {
        form.ShowStatus("can't find data_file");
    } else {
        // 2. A file read or just created: list converter 0, show it, open it.
        LastStatus = ListSerialNumber(0, form.SerialNumber, LIST_BY_INDEX_SERIAL);
        if (LastStatus == LINK_OK) {
            form.ShowSerialNumber(form.SerialNumber);
            form.ShowStatus("Serial Number Read Success!");
        } else {
            form.ShowStatus("Read failed ! Can't See FTDI IC");
        }
        OpenConverter(form);
    }

    form.LinkBusy = 0;
}

void OpenConverter(FormCore& form) {
    // 1. The open uses at most the first 8 characters of the serial number.
    form.SerialNumber[8] = '\0';

    // 2. Open and report.
    LastStatus = OpenBySerialNumber(form.SerialNumber, OPEN_BY_SERIAL_NUMBER, &DeviceHandle);
    if (LastStatus == LINK_OK) {
        form.ShowStatus("USB Serial Number Open Success!");
        // The backend's remark about the converter (a slow latency timer).
        if (!LastNotice.empty()) std::fprintf(stderr, "h8sxwriter: %s\n", LastNotice.c_str());
    } else {
        form.ShowStatus("USB Serial Number Open failed !");
        form.SystemBeep();
        // The path and the operating system's reason, for the operator.
        if (!LastReason.empty()) std::fprintf(stderr, "h8sxwriter: %s\n", LastReason.c_str());
    }

    // 3. The link settings, whatever the outcome; their statuses are ignored.
    SetLinkRate(form, 19200);
    SetDataCharacteristics(DeviceHandle, BITS_8, STOP_BITS_1, PARITY_NONE);
    SetTimeouts(DeviceHandle, 0, 0);
    SetUsbParameters(DeviceHandle, 10000, 10000);
}
