// A recording fake of the driver layer: a provider with a fixed list of
// converters and a device that logs every operation, returns scripted bytes
// and can be told to fail. For tests of the callers' exact driver traffic.
#pragma once

#include "link/Device.h"
#include "link/Driver.h"
#include "link/Provider.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The provider and every device it opens share one log, so their calls appear in a single list in
// call order.
struct FakeLog {
    std::vector<std::string> calls;
    bool logStatusPolls = false;  // GetStatus is called often; log it only when asked
};

// Each operation logs first and then checks failStatus, so a failed call still shows in the log.
// The data-characteristics, timeout and USB-parameter calls only log and return failStatus.
struct FakeDevice : LinkDevice {
    explicit FakeDevice(FakeLog& log) : log(log) {}

    // The log belongs to the provider; the device holds only a reference to it.
    FakeLog& log;
    std::deque<uint8_t> rx;                    // bytes waiting to be read
    std::vector<std::vector<uint8_t>> writes;  // every WriteBytes, in order
    uint32_t failStatus = LINK_OK;             // non-zero: every operation fails with it
    uint32_t failReads = LINK_OK;              // non-zero: ReadBytes fails with it
    // This is the last rate SetBaudRate accepted. A failing call leaves it unchanged.
    uint32_t rate = 0;
    bool dtr = false, rts = false;
    // Called after each WriteBytes with the bytes written (to script replies).
    std::function<void(const std::vector<uint8_t>&)> onWrite;

    void Log(const std::string& s) { log.calls.push_back(s); }
    // Writes upper-case two-digit hex with single spaces between bytes and none before the first:
    // {0x40, 0x06} gives "40 06". The buffer t holds " XX" plus its terminator.
    static std::string Hex(const uint8_t* b, uint32_t n) {
        std::string s;
        char t[4];
        for (uint32_t i = 0; i < n; ++i) {
            std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
            s += t;
        }
        return s;
    }

    uint32_t SetBaudRate(uint32_t r) override {
        Log("SetBaudRate " + std::to_string(r));
        if (failStatus) return failStatus;
        rate = r;
        return LINK_OK;
    }
    uint32_t SetDataCharacteristics(uint8_t b, uint8_t s, uint8_t p) override {
        Log("SetDataCharacteristics " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
        return failStatus;
    }
    uint32_t SetTimeouts(uint32_t r, uint32_t w) override {
        Log("SetTimeouts " + std::to_string(r) + " " + std::to_string(w));
        return failStatus;
    }
    uint32_t SetUsbParameters(uint32_t i, uint32_t o) override {
        Log("SetUsbParameters " + std::to_string(i) + " " + std::to_string(o));
        return failStatus;
    }
    // Only the receive side has a queue, so a mask without PURGE_RX changes nothing but the log.
    uint32_t PurgeBuffers(uint32_t mask) override {
        Log("PurgeBuffers " + std::to_string(mask));
        if (failStatus) return failStatus;
        if (mask & PURGE_RX) rx.clear();
        return LINK_OK;
    }
    // The bytes are recorded before onWrite runs, so the callback sees them in writes.back() and
    // can queue a reply in rx for the next read. The whole buffer always counts as written.
    uint32_t WriteBytes(const uint8_t* b, uint32_t n, uint32_t* written) override {
        Log("WriteBytes " + Hex(b, n));
        if (failStatus) return failStatus;
        writes.emplace_back(b, b + n);
        *written = n;
        if (onWrite) onWrite(writes.back());
        return LINK_OK;
    }
    // Reports the bytes queued in rx as waiting. The transmit and event counts are always zero.
    uint32_t GetStatus(uint32_t* rxCount, uint32_t* tx, uint32_t* ev) override {
        if (log.logStatusPolls) Log("GetStatus");
        if (failStatus) return failStatus;
        *rxCount = static_cast<uint32_t>(rx.size());
        *tx = 0;
        *ev = 0;
        return LINK_OK;
    }
    // Returns up to n bytes from the front of rx and fewer when rx runs dry. It gives LINK_OK even
    // for zero bytes, without waiting. failReads applies only here, after failStatus.
    uint32_t ReadBytes(uint8_t* b, uint32_t n, uint32_t* read) override {
        Log("ReadBytes " + std::to_string(n));
        if (failStatus) return failStatus;
        if (failReads) return failReads;
        uint32_t k = 0;
        while (k < n && !rx.empty()) {
            b[k++] = rx.front();
            rx.pop_front();
        }
        *read = k;
        return LINK_OK;
    }
    uint32_t SetDtr() override {
        Log("SetDtr");
        if (failStatus) return failStatus;
        dtr = true;
        return LINK_OK;
    }
    uint32_t ClearDtr() override {
        Log("ClearDtr");
        if (failStatus) return failStatus;
        dtr = false;
        return LINK_OK;
    }
    uint32_t SetRts() override {
        Log("SetRts");
        if (failStatus) return failStatus;
        rts = true;
        return LINK_OK;
    }
    uint32_t ClearRts() override {
        Log("ClearRts");
        if (failStatus) return failStatus;
        rts = false;
        return LINK_OK;
    }

    // Queues scripted bytes behind any already waiting.
    void Feed(std::initializer_list<uint8_t> bytes) { rx.insert(rx.end(), bytes); }
};

// The provider owns every device it opens, so the pointers it hands out stay valid as long as the
// provider lives.
struct FakeProvider : LinkProvider {
    FakeLog log;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<FakeDevice>> opened;
    std::string notice;  // what Notice() says after an open

    std::vector<Entry> List() override {
        log.calls.push_back("ListSerialNumber");
        return entries;
    }
    // Matches the asked serial as a prefix of an entry's serial, so "FAKE" opens "FAKE0001", and
    // an empty serial matches nothing. Each successful open makes a new device.
    uint32_t Open(const std::string& serial, LinkDevice** device) override {
        log.calls.push_back("OpenBySerialNumber " + serial);
        for (const Entry& e : entries) {
            if (!serial.empty() && e.serial.compare(0, serial.size(), serial) == 0) {
                opened.push_back(std::make_unique<FakeDevice>(log));
                *device = opened.back().get();
                return LINK_OK;
            }
        }
        return LINK_DEVICE_NOT_FOUND;
    }
    std::string Notice() const override { return notice; }
    // Returns the device opened last, or null before any open.
    FakeDevice* Device() { return opened.empty() ? nullptr : opened.back().get(); }
};

// Installs a FakeProvider for the length of a test and resets the globals.
struct FakeLinkScope {
    FakeProvider* provider;
    // The raw pointer is taken before the unique_ptr is moved into SetLinkProvider. The globals
    // are reset so no handle or status carries over from an earlier test.
    FakeLinkScope() {
        auto p = std::make_unique<FakeProvider>();
        provider = p.get();
        DeviceHandle = nullptr;
        LastStatus = 0;
        SetLinkProvider(std::move(p));
    }
    // Resets the same globals and installs nullptr in place of the fake.
    ~FakeLinkScope() {
        DeviceHandle = nullptr;
        LastStatus = 0;
        SetLinkProvider(nullptr);
    }
};
