// SPDX-License-Identifier: GPL-2.0-or-later
// One COM port of Windows as a converter of the driver layer: an FTDI
// converter under FTDI's virtual COM port driver, or any other serial port.
//
// Contract
// - Open takes "COM3", "com3" or "\\.\COM12" and opens the port for
//   overlapped use, alone (no sharing), raw 8N1 at 19200 bit/s with no flow
//   control of any kind (no CTS, DSR, XON/XOFF, and DTR and RTS under the
//   program's control only), both modem lines cleared, both queues purged.
// - SetBaudRate sets any rate above 0 through the port's DCB, then reads the
//   DCB back: a rate the driver did not take (beyond RateWithinRounding)
//   puts the previous rate back and returns LINK_INVALID_PARAMETER; so does
//   rate 0.
// - An overlapped read of one byte is kept waiting on the port; EventHandle
//   is its event, signalled when a byte came in. Service, GetStatus and
//   ReadBytes then take that byte and everything else the driver holds
//   (ClearCommError's count, which also clears line errors) into a
//   user-space queue and start the next one-byte read; while it waits,
//   nothing has arrived and the port is left alone. GetStatus reports the
//   exact queue count and the transmit count of the last ClearCommError;
//   ReadBytes never blocks.
// - WriteBytes waits until the bytes are with the driver, at most a few
//   seconds.
// - DTR and RTS through EscapeCommFunction; PurgeBuffers through PurgeComm
//   (a receive purge also drops the queue).
// - When the port goes away (converter unplugged) the device turns dead:
//   every operation returns non-zero and does nothing, the queue is empty,
//   and the event is never signalled again.
// - Every error is translated once: the status for callers, and for a failed
//   open the port's name with the system's own message (FormatMessage).
#pragma once

#include "link/Device.h"
#include "link/Driver.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class ComDevice : public LinkDevice {
public:
    static uint32_t Open(const std::string& port, std::unique_ptr<ComDevice>* out, std::string* reason = nullptr);
    ~ComDevice() override;

    ComDevice(const ComDevice&) = delete;
    ComDevice& operator=(const ComDevice&) = delete;

    bool Dead() const { return dead_; }

    uint32_t SetBaudRate(uint32_t rate) override;
    uint32_t SetDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) override;
    uint32_t SetTimeouts(uint32_t readMs, uint32_t writeMs) override;
    uint32_t SetUsbParameters(uint32_t inSize, uint32_t outSize) override;
    uint32_t PurgeBuffers(uint32_t mask) override;
    uint32_t WriteBytes(const uint8_t* buffer, uint32_t count, uint32_t* written) override;
    uint32_t GetStatus(uint32_t* rxCount, uint32_t* txCount, uint32_t* events) override;
    uint32_t ReadBytes(uint8_t* buffer, uint32_t count, uint32_t* read) override;
    uint32_t SetDtr() override;
    uint32_t ClearDtr() override;
    uint32_t SetRts() override;
    uint32_t ClearRts() override;

    void* EventHandle() override;
    void Service() override { Collect(); }

private:
    struct Io;
    explicit ComDevice(std::unique_ptr<Io> io);

    // Takes what has arrived into the queue and keeps the one-byte read
    // waiting. Returns LINK_OK, or the status of the failure.
    uint32_t Collect();
    // Reads what the driver holds into the queue.
    uint32_t Drain();
    // Appends to the queue, dropping what is beyond its limit.
    void Take(const uint8_t* bytes, size_t count);
    // Records a failure of system error `error`; a lost port makes the
    // device dead.
    uint32_t Fail(uint32_t error);
    uint32_t Escape(uint32_t function);

    std::unique_ptr<Io> io_;
    bool dead_ = false;
    std::deque<uint8_t> queue_;
    uint32_t transmitQueue_ = 0;  // bytes the driver had yet to send, at the last read
};

// "\\.\COM12" for "COM12", "com12" or "\\.\COM12"; empty for anything that
// does not name a COM port.
std::string ComDevicePath(const std::string& port);
// What CreateFile opens for `port`: ComDevicePath's spelling of a COM port,
// any other text as it is.
std::string ComOpenPath(const std::string& port);
// "COM12" for any of those; empty likewise.
std::string ComPortName(const std::string& port);
