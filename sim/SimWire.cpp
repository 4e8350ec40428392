// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimWire.h"

#include "link/Driver.h"

#include <algorithm>

namespace {

// Rounds up: at 9600 bps, (10,000,000 + 9599) / 9600 = 1042 µs per byte. The rate must be nonzero.
int64_t ByteMicros(uint32_t rate) {
    // 10 bits: start, 8 data, stop.
    return static_cast<int64_t>((10ull * 1000000ull + rate - 1) / rate);
}

}  // namespace

// XOR with 0xF0 or 0x0F always changes four bits, so the result always differs and the same inputs
// always give the same value; for example, 0x55 from a faster sender becomes 0xA5.
uint8_t SimWire::Garble(uint8_t value, uint32_t senderRate, uint32_t receiverRate) {
    // A faster sender's bits are sampled late, a slower one's early: either
    // way some bits flip, never none.
    return static_cast<uint8_t>(value ^ (senderRate > receiverRate ? 0xF0 : 0x0F));
}

// For 115200: eighths = (24,000,000 + 57,600) / 115,200 = 208, giving (24,000,000 + 104) / 208 =
// 115384. For 9600: 2500 eighths, giving 9600 exactly.
uint32_t SimWire::FtdiRate(uint32_t rate) {
    if (rate == 0) return 0;
    // The divider in eighths of the 3 MHz base, to the nearest.
    const uint64_t eighths = (24000000ull + rate / 2) / rate;
    if (eighths <= 10) return 3000000;  // nearer to divider 1 than to 1.5
    if (eighths < 16) return 2000000;   // 1.5; nothing else below 2
    // The largest divider is 16383 plus 7/8, which is 131071 eighths; slower requests all become
    // (24,000,000 + 65535) / 131071 = 183 bps.
    const uint64_t capped = eighths > 16383ull * 8 + 7 ? 16383ull * 8 + 7 : eighths;
    return static_cast<uint32_t>((24000000ull + capped / 2) / capped);
}

bool SimWire::RatesAgree(uint32_t senderRate, uint32_t receiverRate) {
    const double ratio = static_cast<double>(senderRate) / receiverRate;
    return ratio <= 1.0 + kRateTolerance && ratio >= 1.0 - kRateTolerance;
}

// A rate above max-rate garbles even when the two ends agree.
bool SimWire::Readable(uint32_t senderRate, uint32_t receiverRate) const {
    if (maxRate_ > 0 && (senderRate > maxRate_ || receiverRate > maxRate_)) return false;
    return senderRate == receiverRate || RatesAgree(senderRate, receiverRate);
}

// hostRate_ keeps what the host asked for; hostLineRate_ is what the converter makes of it, and
// that rate times and judges the bytes.
void SimWire::SetHostRate(uint32_t rate) {
    if (rate == 0) return;
    hostRate_ = rate;
    hostLineRate_ = FtdiRate(rate);
}

void SimWire::SetHostFraming(uint8_t bits, uint8_t stop, uint8_t parity) {
    hostFramingOk_ = bits == BITS_8 && stop == STOP_BITS_1 && parity == PARITY_NONE;
}

void SimWire::HostWrite(int64_t now, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Each byte starts once both now and the previous byte's arrival allow, so a burst goes
        // back to back: three bytes at 9600 written at 0 arrive at 1042, 2084 and 3126. The rate
        // and framing are fixed per byte when it is written.
        WireByte w{bytes[i], hostLineRate_, hostFramingOk_, std::max(now, toChipFree_), 0};
        w.arrive = w.start + ByteMicros(hostLineRate_);
        toChipFree_ = w.arrive;
        toChip_.push_back(w);
    }
}

void SimWire::HostPurge(int64_t now, uint32_t mask) {
    // The receive purge also drops what the converter still holds.
    if (mask & PURGE_RX) {
        hostRx_.clear();
        held_.clear();
    }
    if (mask & PURGE_TX) {
        while (!toChip_.empty() && toChip_.back().start > now) toChip_.pop_back();
        toChipFree_ = toChip_.empty() ? now : toChip_.back().arrive;
    }
}

bool SimWire::SetDtr(bool level) {
    if (level == dtr_) return false;
    dtr_ = level;
    return true;
}

bool SimWire::TakeDriverCall() {
    if (unplugged_) return false;
    ++driverCalls_;
    // With unplugAfter 3, calls 1 to 3 succeed and call 4 and all later ones fail. SetUnplugAfter
    // restarts the count but does not clear unplugged_.
    if (unplugAfter_ >= 0 && driverCalls_ > static_cast<uint64_t>(unplugAfter_)) {
        unplugged_ = true;
        return false;
    }
    return true;
}

void SimWire::SetUnplugAfter(int64_t calls) {
    unplugAfter_ = calls;
    driverCalls_ = 0;
}

void SimWire::ChipSend(int64_t now, uint8_t value, uint32_t rate) {
    // Chip bytes always count as well framed; the host's framing is checked when they reach the
    // converter.
    WireByte w{value, rate, true, std::max(now, toHostFree_), 0};
    w.arrive = w.start + ByteMicros(rate);
    toHostFree_ = w.arrive;
    toHost_.push_back(w);
}

void SimWire::ChipStops(int64_t now) {
    // Every queued byte is dropped, including one already on the wire.
    toHost_.clear();
    toHostFree_ = now;
}

int64_t SimWire::ChipSendDone(int64_t now) const { return std::max(now, toHostFree_); }

void SimWire::DeliverToConverter(int64_t now) {
    // Must only be called with a byte on its way to the host. Readability uses the host's line
    // rate and framing at arrival. The first byte into an empty buffer starts the latency timer,
    // and the 62nd held byte makes the flush due at once.
    const WireByte b = toHost_.front();
    toHost_.pop_front();
    const bool match = hostFramingOk_ && Readable(b.rate, hostLineRate_);
    if (held_.empty()) flushAt_ = now + latency_;
    held_.push_back(match ? b.value : Garble(b.value, b.rate, hostLineRate_));
    if (held_.size() >= kPacketBytes) flushAt_ = now;
}

void SimWire::Flush() {
    hostRx_.insert(hostRx_.end(), held_.begin(), held_.end());
    held_.clear();
}

uint8_t SimWire::TakeAtChip(uint32_t chipRate) {
    // Must only be called with a byte on its way to the chip. The chip's rate is judged at
    // arrival, and the host's framing as it was when the byte was written.
    const WireByte b = toChip_.front();
    toChip_.pop_front();
    const bool match = b.framingOk && Readable(b.rate, chipRate);
    return match ? b.value : Garble(b.value, b.rate, chipRate);
}
