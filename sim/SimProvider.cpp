// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimProvider.h"

#include "link/Driver.h"
#include "sim/SimBoard.h"

#include "sim/WakeTimer.h"

#include <cstdint>
#include <memory>

namespace {

// The opened converter: every operation first brings the board up to the
// clock, then acts on its host side.
class SimDevice : public LinkDevice {
public:
    // The wake timer exists only in real time. With realTime false it stays null, so EventFd gives
    // -1, EventHandle gives nullptr, Service and Rearm return at once, and the host steps time
    // through NextDue instead.
    SimDevice(SimBoard& board, Clock& clock, bool realTime) : board_(board), clock_(clock), realTime_(realTime) {
        if (realTime_) timer_ = std::make_unique<WakeTimer>();
    }

    uint32_t SetBaudRate(uint32_t rate) override {
        return Op([&] {
            // A zero rate is refused here with LINK_INVALID_PARAMETER, but Op has already taken
            // the driver call, so it still counts toward the unplug limit.
            if (rate == 0) return static_cast<uint32_t>(LINK_INVALID_PARAMETER);
            board_.SetHostRate(rate);
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    uint32_t SetDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) override {
        return Op([&] {
            board_.SetHostFraming(bits, stop, parity);
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    // Timeouts and USB parameters leave the board untouched, yet still pass through Op, so they
    // count as driver calls, advance the board and fail once unplugged.
    uint32_t SetTimeouts(uint32_t, uint32_t) override {
        return Op([] { return static_cast<uint32_t>(LINK_OK); });
    }
    uint32_t SetUsbParameters(uint32_t, uint32_t) override {
        return Op([] { return static_cast<uint32_t>(LINK_OK); });
    }
    uint32_t PurgeBuffers(uint32_t mask) override {
        return Op([&] {
            board_.HostPurge(mask);
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    // The whole count is reported written: HostWrite queues every byte toward the chip and never
    // refuses one.
    uint32_t WriteBytes(const uint8_t* buffer, uint32_t count, uint32_t* written) override {
        return Op([&] {
            board_.HostWrite(buffer, count);
            *written = count;
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    // rxCount counts only bytes the converter has already passed to the host queue, not those
    // still held for its latency timer; events is always 0.
    uint32_t GetStatus(uint32_t* rxCount, uint32_t* txCount, uint32_t* events) override {
        return Op([&] {
            *rxCount = static_cast<uint32_t>(board_.HostReceiveQueue().size());
            *txCount = board_.HostPendingTx();
            *events = 0;
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    // Takes up to count bytes from the front of the receive queue. Fewer, even none, is still
    // LINK_OK, so a read never waits.
    uint32_t ReadBytes(uint8_t* buffer, uint32_t count, uint32_t* read) override {
        return Op([&] {
            auto& q = board_.HostReceiveQueue();
            uint32_t k = 0;
            while (k < count && !q.empty()) {
                buffer[k++] = q.front();
                q.pop_front();
            }
            *read = k;
            return static_cast<uint32_t>(LINK_OK);
        });
    }
    uint32_t SetDtr() override {
        return Line([&] { board_.SetDtr(true); });
    }
    uint32_t ClearDtr() override {
        return Line([&] { board_.SetDtr(false); });
    }
    uint32_t SetRts() override {
        return Line([&] { board_.SetRts(true); });
    }
    uint32_t ClearRts() override {
        return Line([&] { board_.SetRts(false); });
    }

    // Both handles exist only in real-time mode.
    int EventFd() override { return timer_ ? timer_->Fd() : -1; }
    void* EventHandle() override { return timer_ ? timer_->Handle() : nullptr; }
    // Runs when the timer fires. It takes the expiry first so the descriptor stops being readable,
    // brings the board to now, then arms for the next due moment.
    void Service() override {
        if (!timer_) return;
        timer_->Take();
        board_.Advance(clock_.NowMicros());
        Rearm();
    }
    // In virtual time, brings the board to the clock and returns its next due moment for the test
    // host to move the clock to. In real time it returns -1, since the timer reports instead.
    int64_t NextDue() override {
        if (realTime_) return -1;
        board_.Advance(clock_.NowMicros());
        return board_.NextDue();
    }

private:
    // Each operation takes one driver call first and fails with LINK_IO_ERROR, board untouched,
    // once the unplug limit has passed. The board then catches up to now, so the action sees every
    // byte due so far. The timer is re-armed afterwards because the action may have queued bytes
    // or changed what falls due.
    template <class F>
    uint32_t Op(F action) {
        if (!board_.TakeDriverCall()) return LINK_IO_ERROR;
        board_.Advance(clock_.NowMicros());
        uint32_t status = action();
        Rearm();
        return status;
    }
    // Modem line changes always report LINK_OK, whether or not the level actually changed.
    template <class F>
    uint32_t Line(F action) {
        return Op([&] {
            action();
            return static_cast<uint32_t>(LINK_OK);
        });
    }

    // Arms the timer to the moment the host should next look.
    void Rearm() {
        if (!timer_) return;
        // A negative wake means nothing is pending, so the timer is disarmed. Otherwise the delay
        // is relative to now and is zero or negative when something is already due.
        const int64_t due = board_.NextWake();
        if (due >= 0)
            timer_->Arm(due - clock_.NowMicros());
        else
            timer_->Disarm();
    }

    SimBoard& board_;
    Clock& clock_;
    bool realTime_;
    std::unique_ptr<WakeTimer> timer_;
};

}  // namespace

struct SimProvider::Impl {
    // The board is brought up to the clock at construction, before any device is opened.
    Impl(const SimOptions& options, Clock& clock, bool realTime) : board(options), clock(clock), realTime(realTime) {
        board.Advance(clock.NowMicros());
    }
    SimBoard board;
    Clock& clock;
    bool realTime;
    // Created on the first successful Open and kept, so every Open hands out the same pointer,
    // owned by the provider.
    std::unique_ptr<SimDevice> device;
};

SimProvider::SimProvider(const SimOptions& options, Clock& clock, bool realTime)
    : impl_(new Impl(options, clock, realTime)) {}
SimProvider::~SimProvider() = default;

std::vector<LinkProvider::Entry> SimProvider::List() {
    // Once the unplug fault has fired, the converter is gone from the list.
    if (impl_->board.Unplugged()) return {};
    return {{kSimSerialNumber, "sim"}};
}

uint32_t SimProvider::Open(const std::string& serial, LinkDevice** device) {
    const std::string mine = kSimSerialNumber;
    // The serial matches as a prefix of kSimSerialNumber. "SIM1622A" (eight characters) and
    // "SIM1622A1" both open it. An empty serial, a longer one or any other text gives
    // LINK_DEVICE_NOT_FOUND.
    if (impl_->board.Unplugged() || serial.empty() || mine.compare(0, serial.size(), serial) != 0 ||
        serial.size() > mine.size())
        return LINK_DEVICE_NOT_FOUND;
    if (!impl_->device) impl_->device = std::make_unique<SimDevice>(impl_->board, impl_->clock, impl_->realTime);
    *device = impl_->device.get();
    return LINK_OK;
}

SimBoard& SimProvider::Board() { return impl_->board; }
