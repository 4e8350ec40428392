// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/ComDevice.h"

#include "host/Win32Text.h"
#include "link/RateRounding.h"

#include <windows.h>
#include <algorithm>
#include <cctype>

namespace {

// Beyond this many waiting bytes, newly received ones are dropped, as a
// converter's own buffer overflows; nobody reads that far behind.
constexpr size_t kQueueLimit = 1u << 20;
constexpr DWORD kReadBytes = 4096;
// The longest a write may take to reach the driver.
constexpr DWORD kWriteTimeoutMs = 5000;

// Errors that mean the port itself is gone, not just that one call failed.
bool PortLost(DWORD error) {
    switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED: return true;
    }
    return false;
}

uint32_t StatusOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND: return LINK_DEVICE_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return LINK_DEVICE_NOT_OPENED;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return LINK_NOT_SUPPORTED;
    }
    return LINK_IO_ERROR;
}

bool IsComName(const std::string& s) {
    if (s.size() < 4 || s.size() > 6) return false;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return false;
    return std::all_of(s.begin() + 3, s.end(), [](char c) { return c >= '0' && c <= '9'; }) && s[3] != '0';
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string ComDevicePath(const std::string& port) {
    if (port.rfind("\\\\.\\", 0) == 0) return IsComName(port.substr(4)) ? "\\\\.\\" + Upper(port.substr(4)) : port;
    return IsComName(port) ? "\\\\.\\" + Upper(port) : std::string();
}

std::string ComOpenPath(const std::string& port) {
    const std::string path = ComDevicePath(port);
    return path.empty() ? port : path;
}

std::string ComPortName(const std::string& port) {
    const std::string name = port.rfind("\\\\.\\", 0) == 0 ? port.substr(4) : port;
    return IsComName(name) ? Upper(name) : std::string();
}

struct ComDevice::Io {
    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED wait{};   // the waiting one-byte read; its event wakes waiters
    OVERLAPPED read{};   // reads of what the driver holds, which end at once
    OVERLAPPED write{};
    bool waiting = false;  // the one-byte read is waiting on the port
    uint8_t first = 0;     // where it puts its byte
    uint8_t buffer[kReadBytes];

    // Ends the waiting read, if any, dropping its byte.
    void StopWaiting() {
        if (!waiting) return;
        CancelIo(port);
        DWORD n = 0;
        GetOverlappedResult(port, &wait, &n, TRUE);
        waiting = false;
    }

    ~Io() {
        if (port != INVALID_HANDLE_VALUE) {
            StopWaiting();
            CloseHandle(port);
        }
        for (HANDLE e : {read.hEvent, wait.hEvent, write.hEvent})
            if (e) CloseHandle(e);
    }
};

uint32_t ComDevice::Open(const std::string& port, std::unique_ptr<ComDevice>* out, std::string* reason) {
    const auto failed = [&](DWORD error) {
        if (reason) {
            *reason = port + ": " + SystemMessage(error);
            if (error == ERROR_ACCESS_DENIED) *reason += " (another program may have the port open)";
        }
        return StatusOf(error);
    };
    const std::string path = ComOpenPath(port);

    // 1. The port, for this program alone, for overlapped reads and writes.
    auto io = std::make_unique<Io>();
    io->port = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (io->port == INVALID_HANDLE_VALUE) return failed(GetLastError());
    for (OVERLAPPED* o : {&io->read, &io->wait, &io->write}) {
        o->hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!o->hEvent) return failed(GetLastError());
    }

    // 2. Raw 8N1 at 19200 bit/s with no flow control; DTR and RTS low. A
    //    handle without a DCB is no serial port.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(io->port, &dcb)) {
        if (reason) *reason = port + ": not a serial port (" + SystemMessage(GetLastError()) + ")";
        return LINK_NOT_SUPPORTED;
    }
    dcb.BaudRate = 19200;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!SetCommState(io->port, &dcb)) return failed(GetLastError());

    // 3. Reads without a time limit: a read ends when it has all it asked
    //    for. The waiting read asks for one byte; the others ask for what
    //    the driver holds. (The timeouts that make a read end early differ
    //    between drivers: Wine's serial port keeps such a read waiting when
    //    bytes come.) Writes give up after kWriteTimeoutMs.
    COMMTIMEOUTS timeouts{};
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!SetCommTimeouts(io->port, &timeouts)) return failed(GetLastError());

    std::unique_ptr<ComDevice> device(new ComDevice(std::move(io)));
    // 4. Lines low, as after a tty's open, and nothing left over from before.
    device->ClearDtr();
    device->ClearRts();
    PurgeComm(device->io_->port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (const uint32_t status = device->Collect(); status != LINK_OK) {
        if (reason) *reason = port + ": cannot read from the port";
        return status;
    }
    *out = std::move(device);
    return LINK_OK;
}

ComDevice::ComDevice(std::unique_ptr<Io> io) : io_(std::move(io)) {}
ComDevice::~ComDevice() = default;

void* ComDevice::EventHandle() { return io_->wait.hEvent; }

uint32_t ComDevice::Fail(uint32_t error) {
    if (PortLost(error) && !dead_) {
        dead_ = true;
        queue_.clear();
        io_->StopWaiting();
        ResetEvent(io_->wait.hEvent);  // never signalled again
    }
    return StatusOf(error);
}

void ComDevice::Take(const uint8_t* bytes, size_t count) {
    const size_t room = kQueueLimit - std::min(kQueueLimit, queue_.size());
    queue_.insert(queue_.end(), bytes, bytes + std::min(room, count));
}

uint32_t ComDevice::Drain() {
    for (;;) {
        // What the driver holds, and line errors (overrun, framing) cleared,
        // which would otherwise stop the port.
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(io_->port, &errors, &stat)) return Fail(GetLastError());
        transmitQueue_ = stat.cbOutQue;
        if (stat.cbInQue == 0) return LINK_OK;
        ResetEvent(io_->read.hEvent);
        DWORD n = 0;
        if (!ReadFile(io_->port, io_->buffer, std::min<DWORD>(stat.cbInQue, kReadBytes), &n, &io_->read)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) return Fail(error);
            if (!GetOverlappedResult(io_->port, &io_->read, &n, TRUE)) return Fail(GetLastError());
        }
        if (n == 0) return LINK_OK;
        Take(io_->buffer, n);
    }
}

uint32_t ComDevice::Collect() {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    for (;;) {
        if (io_->waiting) {
            DWORD n = 0;
            if (!GetOverlappedResult(io_->port, &io_->wait, &n, FALSE)) {
                const DWORD error = GetLastError();
                // Still waiting: nothing has arrived since the last read.
                if (error == ERROR_IO_INCOMPLETE) return LINK_OK;
                io_->waiting = false;
                if (error != ERROR_OPERATION_ABORTED) return Fail(error);
            } else {
                io_->waiting = false;
                Take(&io_->first, n);
            }
        }
        if (const uint32_t status = Drain(); status != LINK_OK) return status;
        // Wait for the next byte.
        ResetEvent(io_->wait.hEvent);
        DWORD n = 0;
        if (!ReadFile(io_->port, &io_->first, 1, &n, &io_->wait)) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) return Fail(error);
            io_->waiting = true;
            return LINK_OK;
        }
        // A byte was there already: take it and the rest, and wait again.
        Take(&io_->first, n);
    }
}

uint32_t ComDevice::SetBaudRate(uint32_t rate) {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    if (rate == 0) return LINK_INVALID_PARAMETER;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(io_->port, &dcb)) return Fail(GetLastError());
    const DWORD before = dcb.BaudRate;
    dcb.BaudRate = rate;
    if (!SetCommState(io_->port, &dcb)) {
        const DWORD error = GetLastError();
        // A driver that cannot take the rate at all says so here.
        if (error == ERROR_INVALID_PARAMETER) return LINK_INVALID_PARAMETER;
        return Fail(error);
    }
    DCB now{};
    now.DCBlength = sizeof now;
    if (!GetCommState(io_->port, &now)) return Fail(GetLastError());
    if (!RateWithinRounding(rate, now.BaudRate)) {
        // The driver took another rate (Wine on a pseudo-terminal falls back
        // to 38400 bit/s for a rate it has no constant for): put the
        // previous rate back so that a refused rate changes nothing.
        now.BaudRate = before;
        SetCommState(io_->port, &now);
        return LINK_INVALID_PARAMETER;
    }
    return LINK_OK;
}

uint32_t ComDevice::SetDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    if (bits != 7 && bits != 8) return LINK_INVALID_PARAMETER;
    if (stop != 0 && stop != 2) return LINK_INVALID_PARAMETER;  // one or two stop bits
    // Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space, as the DCB counts them.
    if (parity > 4) return LINK_INVALID_PARAMETER;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(io_->port, &dcb)) return Fail(GetLastError());
    dcb.ByteSize = bits;
    dcb.StopBits = stop == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parity;
    dcb.fParity = parity != 0;
    if (!SetCommState(io_->port, &dcb)) return Fail(GetLastError());
    return LINK_OK;
}

// Reads never block and writes have their own limit: nothing to set.
uint32_t ComDevice::SetTimeouts(uint32_t, uint32_t) { return dead_ ? LINK_DEVICE_NOT_FOUND : LINK_OK; }

// The driver's queue sizes, as a hint it may ignore.
uint32_t ComDevice::SetUsbParameters(uint32_t inSize, uint32_t outSize) {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    SetupComm(io_->port, inSize, outSize);
    return LINK_OK;
}

uint32_t ComDevice::PurgeBuffers(uint32_t mask) {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    const bool rx = (mask & PURGE_RX) != 0, tx = (mask & PURGE_TX) != 0;
    if (!rx && !tx) return LINK_OK;
    DWORD flags = 0;
    if (rx) flags |= PURGE_RXABORT | PURGE_RXCLEAR;
    if (tx) flags |= PURGE_TXCLEAR;
    if (!PurgeComm(io_->port, flags)) return Fail(GetLastError());
    if (!rx) return LINK_OK;
    // The waiting read is ended too (PURGE_RXABORT alone does not end it on
    // every driver: not on Wine's), its byte dropped with the rest.
    io_->StopWaiting();
    queue_.clear();
    return Collect();
}

uint32_t ComDevice::WriteBytes(const uint8_t* buffer, uint32_t count, uint32_t* written) {
    *written = 0;
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    if (count == 0) return LINK_OK;
    ResetEvent(io_->write.hEvent);
    DWORD n = 0;
    if (!WriteFile(io_->port, buffer, count, &n, &io_->write)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return Fail(error);
    }
    if (!GetOverlappedResult(io_->port, &io_->write, &n, TRUE)) return Fail(GetLastError());
    *written = n;
    return n == count ? LINK_OK : LINK_IO_ERROR;
}

uint32_t ComDevice::GetStatus(uint32_t* rxCount, uint32_t* txCount, uint32_t* events) {
    *rxCount = *txCount = *events = 0;
    if (const uint32_t status = Collect(); status != LINK_OK) return status;
    *rxCount = queue_.size() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(queue_.size());
    *txCount = transmitQueue_;
    return LINK_OK;
}

uint32_t ComDevice::ReadBytes(uint8_t* buffer, uint32_t count, uint32_t* read) {
    *read = 0;
    if (const uint32_t status = Collect(); status != LINK_OK) return status;
    uint32_t n = 0;
    while (n < count && !queue_.empty()) {
        buffer[n++] = queue_.front();
        queue_.pop_front();
    }
    *read = n;
    return LINK_OK;
}

uint32_t ComDevice::Escape(uint32_t function) {
    if (dead_) return LINK_DEVICE_NOT_FOUND;
    if (!EscapeCommFunction(io_->port, function)) {
        // A port without modem lines (Wine on a pseudo-terminal) refuses;
        // that is no reason to give the port up.
        const DWORD error = GetLastError();
        return PortLost(error) && error != ERROR_ACCESS_DENIED ? Fail(error) : StatusOf(error);
    }
    return LINK_OK;
}

uint32_t ComDevice::SetDtr() { return Escape(SETDTR); }
uint32_t ComDevice::ClearDtr() { return Escape(CLRDTR); }
uint32_t ComDevice::SetRts() { return Escape(SETRTS); }
uint32_t ComDevice::ClearRts() { return Escape(CLRRTS); }
