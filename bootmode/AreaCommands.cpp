// SPDX-License-Identifier: GPL-2.0-or-later
#include "bootmode/AreaCommands.h"

#include "bootmode/AwaitReply.h"
#include "core/FormCore.h"
#include "link/Driver.h"
#include "protocol/Protocol.h"

#include <algorithm>
#include <cstdio>

namespace {

// Ticks are tenths of a second, as MemoryReadTicks's "10 +" for one second shows, so the inquiry
// waits one second.
constexpr int32_t kInquiryTicks = 10;
// The chip runs over its whole user area for the sum and the blank check.
constexpr int32_t kWholeAreaTicks = 50;

// What a good reply looks like.
struct Shape {
    uint8_t code;       // its first byte
    uint8_t sizeBytes;  // 0: the reply is that byte alone; else the width of its size field
    uint32_t maxData;   // the largest size field allowed
    bool exact;         // the size field must be maxData
};

// Reads n bytes, most significant first. For example, 00 01 00 00 with n 4 gives 0x10000. n above
// 4 would shift bytes out.
uint32_t BigEndian(const uint8_t* p, unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Always appends four bytes, most significant first, as the command's address and size fields
// need.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Sends `command` and collects its reply.
AreaReply Exchange(FormCore& form, const std::vector<uint8_t>& command, const Shape& shape, int32_t ticks) {
    AreaReply reply;
    // The chip's error reply starts with the command byte with kErrorFlag set.
    const uint8_t errorByte = static_cast<uint8_t>(command[0] | proto::kErrorFlag);

    // Stale input is dropped first, so leftover bytes are never taken for this reply's first byte.
    PurgeBuffers(DeviceHandle, PURGE_BOTH);
    uint32_t written = 0;
    WriteBytes(DeviceHandle, command.data(), static_cast<uint32_t>(command.size()), &written);

    // The reply so far; `need` is its length as far as it is known yet.
    std::vector<uint8_t> bytes;
    // Only the first byte is needed to know what follows, so need grows as the reply's shape
    // becomes known.
    size_t need = 1;
    bool sized = false;
    // This loop never decrements WaitTicks; it only gives up when the value reads 0.
    form.WaitTicks = ticks;
    for (;;) {
        uint32_t waiting = 0, tx = 0, events = 0;
        // A failed status query counts as nothing waiting, so the loop falls through to the
        // timeout test.
        if (GetStatus(DeviceHandle, &waiting, &tx, &events) != LINK_OK) waiting = 0;
        if (waiting > 0) {
            // Never asks past the reply's end, so bytes behind it stay queued. For example, with
            // need 5, 1 byte held and 10 waiting, it asks for 4.
            const uint32_t ask =
                static_cast<uint32_t>(std::min<size_t>({waiting, need - bytes.size(), kReceiveBufferSize}));
            uint8_t buffer[kReceiveBufferSize];
            uint32_t got = 0;
            LastStatus = ReadBytes(DeviceHandle, buffer, ask, &got);
            if (LastStatus == LINK_OK && got > 0) {
                bytes.insert(bytes.end(), buffer, buffer + std::min(got, ask));
                // Judge what the bytes so far decide.
                if (bytes.size() == 1) {
                    reply.first = bytes[0];
                    // The error byte is tested before the expected code, so an error reply is
                    // never judged Unexpected.
                    if (bytes[0] == errorByte) {
                        need = 2;
                    } else if (bytes[0] != shape.code) {
                        reply.fault = ReplyFault::Unexpected;
                        return reply;
                    } else if (shape.sizeBytes == 0) {
                        reply.fault = ReplyFault::None;
                        return reply;
                    } else {
                        need = 1 + shape.sizeBytes;
                    }
                }
                // An error reply is exactly two bytes, the error byte and its code, and no
                // checksum is checked.
                if (bytes[0] == errorByte && bytes.size() == 2) {
                    reply.fault = ReplyFault::ErrorReply;
                    reply.code = bytes[1];
                    return reply;
                }
                // `sized` keeps the size field from being parsed again as more data arrives.
                if (bytes[0] == shape.code && !sized && bytes.size() == 1u + shape.sizeBytes) {
                    sized = true;
                    reply.size = BigEndian(bytes.data() + 1, shape.sizeBytes);
                    // A bad size ends the exchange before any data is waited for. For example, a
                    // memory read of 4096 that announces 4097 is BadSize at once.
                    if (reply.size > shape.maxData || (shape.exact && reply.size != shape.maxData)) {
                        reply.fault = ReplyFault::BadSize;
                        return reply;
                    }
                    // Code, size field, data and checksum. The sum reply is 1 + 1 + 4 + 1 = 7
                    // bytes.
                    need = 1 + shape.sizeBytes + reply.size + 1;
                    bytes.reserve(need);
                }
                if (sized && bytes.size() == need) {
                    // The sum over the whole reply, checksum byte included, must come to 0.
                    if (proto::FrameChecksum(bytes.data(), need) != 0) {
                        reply.fault = ReplyFault::BadChecksum;
                        return reply;
                    }
                    reply.fault = ReplyFault::None;
                    // Drops the code and size field in front and the checksum byte at the end.
                    reply.data.assign(bytes.begin() + 1 + shape.sizeBytes, bytes.end() - 1);
                    return reply;
                }
                // Reads again at once, skipping the timeout test and the message pump.
                continue;  // more may be waiting already
            }
        }
        if (form.WaitTicks == 0) {
            // `expected` is need as known at the timeout. Before the size field arrives, that is
            // only the header's length.
            reply.fault = bytes.empty() ? ReplyFault::NoReply : ReplyFault::CutShort;
            reply.received = static_cast<uint32_t>(bytes.size());
            reply.expected = static_cast<uint32_t>(need);
            return reply;
        }
        // Keeps the interface responsive between polls.
        form.ProcessMessages();
    }
}

// Unknown codes give null, so Describe prints the raw code alone.
const char* CodeName(uint8_t code) {
    switch (code) {
    case proto::kErrChecksum: return "checksum error";
    case proto::kErrAddress: return "address not in the area";
    case proto::kErrReadSize: return "size past the end of the area";
    case proto::kErrNotErased: return "not erased";
    case proto::kErrCommand: return "command not accepted";
    default: return nullptr;
    }
}

}  // namespace

AreaReply InquireUserArea(FormCore& form, std::vector<FlashArea>& areas) {
    AreaReply reply = Exchange(form, {proto::kUserAreaInquiry}, {proto::kUserAreaReply, 1, 255, false}, kInquiryTicks);
    if (!reply.Ok()) return reply;
    // The data: the number of areas, then first and last address of each.
    const std::vector<uint8_t>& d = reply.data;
    // Each area takes 8 bytes after the count byte, so 2 areas need 17 bytes. The empty test comes
    // first so that d[0] is readable.
    if (d.empty() || d.size() != 1u + 8u * d[0] || d[0] == 0) {
        reply.fault = ReplyFault::BadSize;
        return reply;
    }
    // An area rejected later leaves the ones before it in `areas`.
    areas.clear();
    for (size_t i = 0; i < d[0]; ++i) {
        const FlashArea area{BigEndian(&d[1 + 8 * i], 4), BigEndian(&d[5 + 8 * i], 4)};
        if (area.last < area.first) {
            reply.fault = ReplyFault::BadSize;
            return reply;
        }
        areas.push_back(area);
    }
    return reply;
}

AreaReply SumUserArea(FormCore& form, uint32_t& sum) {
    AreaReply reply = Exchange(form, {proto::kUserSumCheck}, {proto::kUserSumReply, 1, 4, true}, kWholeAreaTicks);
    if (reply.Ok()) sum = BigEndian(reply.data.data(), 4);
    return reply;
}

AreaReply BlankCheckUserArea(FormCore& form) {
    // A blank area answers with a single ACK byte with no size field. A non-blank one comes back
    // as the error reply.
    return Exchange(form, {proto::kUserBlankCheck}, {proto::kAck, 0, 0, false}, kWholeAreaTicks);
}

AreaReply ReadUserArea(FormCore& form, uint32_t address, uint32_t size, uint32_t bitRate) {
    // The length byte 9 covers the area byte plus the 4-byte address and the 4-byte size.
    std::vector<uint8_t> command = {proto::kMemoryRead, 9, proto::kAreaUser};
    PutBigEndian(command, address);
    PutBigEndian(command, size);
    command.push_back(proto::FrameChecksum(command.data(), command.size()));
    // The reply's size field must equal `size` exactly.
    return Exchange(form, command, {proto::kMemoryReadReply, 4, size, true}, MemoryReadTicks(size, bitRate));
}

int32_t MemoryReadTicks(uint32_t size, uint32_t bitRate) {
    // Reply bytes: code, 4 size bytes, the data, checksum; 10 bits each.
    const uint64_t rate = bitRate == 0 || bitRate > proto::kWriteBitRate ? proto::kWriteBitRate : bitRate;
    const uint64_t bits = (uint64_t{size} + 6) * 10;
    // Wire time rounded up to whole tenths of a second. Size 4096 at 38400 gives 41020 bits, which
    // is 11 ticks, so the wait is 10 + 22 = 32 ticks.
    const uint64_t wireTicks = (bits * 10 + rate - 1) / rate;
    return static_cast<int32_t>(10 + 2 * wireTicks);
}

std::string Describe(const AreaReply& reply) {
    // Large enough for the longest text, an error reply with its code name.
    char text[96];
    switch (reply.fault) {
    case ReplyFault::None: return "";
    case ReplyFault::NoReply: return "no reply";
    case ReplyFault::CutShort:
        std::snprintf(text, sizeof text, "reply cut short (%u of %u bytes)", reply.received, reply.expected);
        return text;
    case ReplyFault::Unexpected: std::snprintf(text, sizeof text, "unexpected reply 0x%02X", reply.first); return text;
    case ReplyFault::ErrorReply:
        if (const char* name = CodeName(reply.code))
            std::snprintf(text, sizeof text, "error reply 0x%02X 0x%02X (%s)", reply.first, reply.code, name);
        else
            std::snprintf(text, sizeof text, "error reply 0x%02X 0x%02X", reply.first, reply.code);
        return text;
    case ReplyFault::BadChecksum: return "checksum error in the reply";
    case ReplyFault::BadSize:
        std::snprintf(text, sizeof text, "reply of wrong size (size field %u)", reply.size);
        return text;
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}
