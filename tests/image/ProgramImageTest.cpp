// SPDX-License-Identifier: GPL-2.0-or-later
// Block programming against the recording fake driver, on virtual time.
#include "image/ProgramImage.h"

#include "SRecordText.h"
#include "protocol/Protocol.h"
#include "support/FakeLink.h"
#include "support/TestForm.h"
#include "support/Trailer.h"

#include <gtest/gtest.h>

namespace {

// A form in the middle of a write (LinkBusy keeps the monitor's receive pump
// off the link) that also keeps every position the bar showed.
struct RecordingForm : TestForm {
    RecordingForm() { LinkBusy = 1; }
    std::vector<int> positions;
    // Each position is read from progressPos after TestForm has handled the call, so it records
    // what the bar holds.
    void SetProgressPosition(int p) override {
        TestForm::SetProgressPosition(p);
        positions.push_back(progressPos);
    }
};

// The fake converter, opened, answering each command with `reply`.
struct FakeTarget {
    // The scope installs the fake provider for this object's lifetime.
    FakeLinkScope scope;
    FakeDevice* device = nullptr;
    // The reply to the n-th command written (counting from 0); default 0x06.
    std::function<Bytes(size_t)> reply = [](size_t) { return Bytes{proto::kAck}; };

    FakeTarget() {
        scope.provider->entries = {{"FAKE0001", "fake"}};
        // Opens the one listed converter by serial number into DeviceHandle; 0 is the expected
        // status.
        EXPECT_EQ(OpenBySerialNumber("FAKE0001", OPEN_BY_SERIAL_NUMBER, &DeviceHandle), 0u);
        device = scope.provider->Device();
        // The log is cleared after opening, so it holds only what ProgramImage does.
        scope.provider->log.calls.clear();
        // The written command is already in `writes` when this runs, so size() - 1 is its index.
        // Its reply is queued on the receive side at once.
        device->onWrite = [this](const std::vector<uint8_t>&) {
            Bytes r = reply(device->writes.size() - 1);
            device->rx.insert(device->rx.end(), r.begin(), r.end());
        };
    }
    const std::vector<std::vector<uint8_t>>& Writes() const { return device->writes; }
};

// Image of `data` from address 0, with the trailer stored behind it.
std::unique_ptr<FlashImage> ImageOf(const Bytes& data) {
    auto image = std::make_unique<FlashImage>();
    std::copy(data.begin(), data.end(), image->Bytes());
    image->ImageLength = static_cast<uint32_t>(data.size());
    image->StoreTrailer();
    return image;
}

const Bytes kEnd(std::begin(proto::kEndCommand), std::end(proto::kEndCommand));

// The command byte, the address big-endian in four bytes, 128 data bytes, and a frame checksum
// over those 133 bytes: 134 bytes in all.
Bytes BlockCommand(uint32_t address, const Bytes& data128) {
    Bytes c = {proto::kProgram, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8),
               uint8_t(address)};
    c.insert(c.end(), data128.begin(), data128.end());
    c.push_back(proto::FrameChecksum(c.data(), c.size()));
    return c;
}

TEST(ProgramImage, ExactTrafficAndStatusesForTwoBlocks) {
    FakeTarget target;
    RecordingForm form;
    const Bytes data = Counting(129, 1);
    ProgramImage(form, *ImageOf(data));

    // 129 bytes make two blocks: the first 128 image bytes, then the last image byte followed by
    // the first 127 trailer bytes.
    Bytes first(data.begin(), data.begin() + 128);
    Bytes second = {data[128]};
    const Bytes trailer = ExpectedTrailer();
    second.insert(second.end(), trailer.begin(), trailer.begin() + 127);
    // Each command is preceded by a purge of both buffers and followed by a one-byte reply read.
    const std::vector<std::string> expected = {
        "PurgeBuffers 3",
        "WriteBytes " + FakeDevice::Hex(BlockCommand(0, first).data(), 134),
        "ReadBytes 1",
        "PurgeBuffers 3",
        "WriteBytes " + FakeDevice::Hex(BlockCommand(128, second).data(), 134),
        "ReadBytes 1",
        "PurgeBuffers 3",
        "WriteBytes 50 FF FF FF FF B4",
        "ReadBytes 1",
    };
    EXPECT_EQ(target.scope.provider->log.calls, expected);
    EXPECT_EQ(form.statuses, (std::vector<std::string>{"File -> cpu board", "rssponse OK", "           ",
                                                       "FLASH ROM write correct done!"}));
    EXPECT_EQ(form.beeps, 1);
    EXPECT_EQ(form.clock.now, 0) << "no wait when every reply is there at once";
}

TEST(ProgramImage, BlocksAndTrailerBytesSent) {
    struct Case {
        uint32_t length;
        size_t blocks;
        Bytes lastBlockTail;
    };
    const Bytes marker = {'Q', 'X', 'A', '0', '6', '0', '2', '2', '0'};
    Bytes tail200(5, 0xFF);  // 56 trailer bytes behind 72 image bytes
    tail200.insert(tail200.end(), marker.begin(), marker.end());
    tail200.insert(tail200.end(), 42, 0xFF);
    // In blocks of 128, a 200-byte image leaves 72 image bytes and 56 trailer bytes in block 2,
    // and 250 leaves 122 and 6. Lengths 0, 128 and 256 end on a block boundary, so no trailer byte
    // goes out; an empty image sends only the end command.
    const Case cases[] = {
        {0, 0, {}}, {128, 1, {}}, {200, 2, tail200}, {250, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'Q'}}, {256, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        FakeTarget target;
        RecordingForm form;
        const Bytes data = Counting(c.length, 0x10);
        ProgramImage(form, *ImageOf(data));
        // One write per block, plus the end command.
        ASSERT_EQ(target.Writes().size(), c.blocks + 1);
        for (size_t k = 0; k < c.blocks; ++k) {
            const auto& w = target.Writes()[k];
            ASSERT_EQ(w.size(), 134u);
            const uint32_t at = uint32_t(w[1]) << 24 | w[2] << 16 | w[3] << 8 | w[4];
            EXPECT_EQ(at, k * 128);
            // The image bytes in block k; whatever follows them up to the checksum is trailer.
            const size_t imageBytes = std::min<size_t>(128, c.length - k * 128);
            EXPECT_TRUE(std::equal(w.begin() + 5, w.begin() + 5 + imageBytes, data.begin() + k * 128));
            if (k + 1 == c.blocks) {
                // Only the last block carries trailer bytes; w.end() - 1 leaves out the checksum.
                EXPECT_TRUE(Bytes(w.begin() + 5 + imageBytes, w.end() - 1) == c.lastBlockTail);
            }
        }
        EXPECT_TRUE(target.Writes().back() == kEnd);
        EXPECT_EQ(form.statuses.front(), "File -> cpu board");
        EXPECT_EQ(form.LastStatusText(), "FLASH ROM write correct done!");
    }
}

TEST(ProgramImage, AddressBytesAndChecksums) {
    FakeTarget target;
    RecordingForm form;
    // 65664 bytes make 513 blocks: block 0 is all 0xFF and the rest are all 0x00.
    Bytes data(65536 + 128, 0x00);
    std::fill(data.begin(), data.begin() + 128, 0xFF);
    ProgramImage(form, *ImageOf(data));
    const auto& w = target.Writes();
    ASSERT_EQ(w.size(), 513u + 1);
    // The checksum is at index 133, after the command byte, four address bytes and 128 data bytes.
    EXPECT_EQ(w[0][133], 0x30) << "all-0xFF block at address 0";
    EXPECT_TRUE(w[1] == BlockCommand(128, Bytes(128, 0)));
    // Block 3 starts at 3 * 128 = 0x180, and block 512 at 512 * 128 = 0x10000, where the carry
    // into the upper 16 bits shows.
    EXPECT_TRUE(Bytes(w[3].begin() + 1, w[3].begin() + 5) == (Bytes{0x00, 0x00, 0x01, 0x80}));
    EXPECT_TRUE(Bytes(w[512].begin() + 1, w[512].begin() + 5) == (Bytes{0x00, 0x01, 0x00, 0x00}));

    FakeTarget zeros;
    RecordingForm form2;
    ProgramImage(form2, *ImageOf(Bytes(128, 0x00)));
    // The same address with all-0x00 data gives another checksum, so the data bytes enter it.
    EXPECT_EQ(zeros.Writes()[0][133], 0xB0) << "all-0x00 block at address 0";
}

TEST(ProgramImage, FailuresStopTheTransfer) {
    struct Case {
        const char* what;
        std::function<Bytes(size_t)> reply;  // nullptr: acknowledge everything
        bool failReads;
        const char* status;
        size_t writes;    // commands sent, the end command included
        int64_t elapsed;  // virtual microseconds
    };
    const Bytes ack = {proto::kAck};
    // Reply indexes count commands from 0. A 512-byte image has blocks 0 to 3 and the end command
    // is 4, so five writes mean the transfer reached the end. A missing reply costs one virtual
    // second before "time out err1"; a NAK or a failing read ends it at once, at time 0.
    const Case cases[] = {
        {"no reply to the third block", [&](size_t n) { return n == 2 ? Bytes{} : ack; }, false, "time out err1", 3,
         1000000},
        {"no reply to the first block", [](size_t) { return Bytes{}; }, false, "time out err1", 1, 1000000},
        {"NAK after the second block", [&](size_t n) { return n == 1 ? Bytes{0x15} : ack; }, false, "response err", 2,
         0},
        {"failing read", nullptr, true, "response err", 1, 0},
        {"NAK after the end command",
         [&](size_t n) {
             // A NAK followed by an ACK still fails the end command, so the first reply byte
             // decides.
             return n == 4 ? Bytes{0x15, 0x06} : ack;
         },
         false, "write err", 5, 0},
        {"no reply to the end command", [&](size_t n) { return n == 4 ? Bytes{} : ack; }, false, "time out err1", 5,
         1000000},
        {"acks followed by more bytes",
         [](size_t) {
             // An ACK followed by other bytes counts as an acknowledgement for every command.
             return Bytes{0x06, 0x15, 0x00};
         },
         false, "FLASH ROM write correct done!", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTarget target;
        // Cases without a reply of their own keep the default ACK.
        if (c.reply) target.reply = c.reply;
        target.device->failReads = c.failReads ? LINK_IO_ERROR : LINK_OK;
        RecordingForm form;
        ProgramImage(form, *ImageOf(Counting(4 * 128)));
        EXPECT_EQ(form.LastStatusText(), c.status);
        EXPECT_EQ(target.Writes().size(), c.writes);
        EXPECT_EQ(target.Writes().back() == kEnd, c.writes == 5) << "the end command only after every block";
        EXPECT_EQ(form.clock.now, c.elapsed);
        // A beep comes only with success.
        EXPECT_EQ(form.beeps, std::string(c.status) == "FLASH ROM write correct done!" ? 1 : 0);
    }
}

TEST(ProgramImage, LateReplyIsPolledForWithThePumpBetweenPolls) {
    FakeTarget target;
    target.scope.provider->log.logStatusPolls = true;
    RecordingForm form;
    target.reply = [&](size_t n) {
        // The first block's reply is fed 250 ms of virtual time later, so the link status must be
        // polled until it arrives.
        if (n == 0) form.At(form.clock.now + 250000, [&] { target.device->Feed({proto::kAck}); });
        return n == 0 ? Bytes{} : Bytes{proto::kAck};
    };
    ProgramImage(form, *ImageOf(Counting(16)));
    const auto& calls = target.scope.provider->log.calls;
    const std::vector<std::string> expected = {"GetStatus", "GetStatus", "GetStatus",
                                               "GetStatus", "GetStatus", "ReadBytes 1"};
    ASSERT_GE(calls.size(), 2 + expected.size());
    // The two calls skipped are the purge and the block's write; five status polls then come
    // before the one-byte read.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 2 + expected.size()), expected);
    EXPECT_EQ(form.pumpPasses, 3) << "ticks at 100 and 200 ms, the reply at 250 ms";
    EXPECT_EQ(form.clock.now, 250000);
    EXPECT_EQ(form.LastStatusText(), "FLASH ROM write correct done!");
}

TEST(ProgramImage, ReplyReadNeverExceedsItsBuffer) {
    FakeTarget target;
    // Each command is answered with 300 ACK bytes, more than one read takes.
    target.reply = [](size_t) { return Bytes(300, proto::kAck); };
    RecordingForm form;
    ProgramImage(form, *ImageOf(Counting(128)));
    const auto& calls = target.scope.provider->log.calls;
    // Two commands, the one block and the end command, are each read with a request capped at 256
    // bytes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReadBytes 256"), 2);
    EXPECT_EQ(form.LastStatusText(), "FLASH ROM write correct done!");
}

TEST(ProgramImage, NoBeepWithoutSound) {
    FakeTarget target;
    RecordingForm form;
    form.sound = false;
    ProgramImage(form, *ImageOf(Counting(10)));
    EXPECT_EQ(form.LastStatusText(), "FLASH ROM write correct done!");
    EXPECT_EQ(form.beeps, 0);
}

TEST(ProgramImage, ProgressFollowsTheBytesAndEndsFullAtTheLastBlock) {
    // Lengths around the 128-byte block, the 16-bit progress limit, and the largest image.
    for (uint32_t length : {0u, 1u, 128u, 129u, 1000u, 65535u, 65536u, 100000u, 524288u, kMaxImageLength}) {
        SCOPED_TRACE(length);
        FakeTarget target;
        RecordingForm form;
        // A stale position of 77 must be reset to 0 at the start.
        form.progressPos = 77;
        ProgramImage(form, *ImageOf(Bytes(length, 0x5A)));
        // The bar's maximum is the length capped at 65535, or 1 for an empty image. Position k is
        // the bytes done scaled to it: for 100000 bytes after one block, 128 * 65535 / 100000 =
        // 83.
        const int maximum = length == 0 ? 1 : static_cast<int>(std::min<uint32_t>(length, 65535));
        EXPECT_EQ(form.progressMax, maximum);
        const size_t blocks = (length + 127) / 128;
        ASSERT_EQ(form.positions.size(), blocks + 1);
        EXPECT_EQ(form.positions[0], 0);
        for (size_t k = 1; k <= blocks; ++k) {
            // 64-bit arithmetic is needed because done times maximum passes 32 bits for large
            // images, e.g. 524288 * 65535.
            const uint64_t done = std::min<uint64_t>(k * 128, length);
            EXPECT_EQ(form.positions[k], static_cast<int>(done * maximum / length)) << "block " << k;
        }
        EXPECT_EQ(form.positions.back(), length == 0 ? 0 : maximum);
        if (blocks > 1) {
            // The bar becomes full only with the last block.
            EXPECT_LT(form.positions[blocks - 1], maximum);
        }
    }
}

TEST(ProgramImage, SkipBlankSendsNoBlankBlockButAlwaysTheLast) {
    // Blocks 1 and 3 are blank; the last one (4) is blank image bytes with the
    // trailer's start behind them, and is sent all the same.
    Bytes data = Counting(4 * 128 + 3, 0x21);
    // 515 bytes make five blocks. Block 1 is all 0xFF, and the second fill makes block 3 all 0xFF
    // and block 4 three 0xFF image bytes followed by 125 trailer bytes.
    std::fill(data.begin() + 128, data.begin() + 256, 0xFF);
    std::fill(data.begin() + 384, data.end(), 0xFF);
    FakeTarget target;
    RecordingForm form;
    ProgramOptions options;
    options.skipBlank = true;
    const WriteOutcome stats = ProgramImage(form, *ImageOf(data), options);

    std::vector<uint32_t> addresses;
    for (const auto& w : target.Writes())
        if (w.size() == 134) addresses.push_back(uint32_t(w[1]) << 24 | w[2] << 16 | w[3] << 8 | w[4]);
    // Blocks 0, 2 and 4 go out; blocks 1 and 3 are skipped.
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0, 256, 512}));
    EXPECT_TRUE(target.Writes().back() == kEnd);
    EXPECT_EQ(stats.blocksSent, 3u);
    EXPECT_EQ(stats.blocksSkipped, 2u);
    EXPECT_TRUE(stats.Done());
    EXPECT_FALSE(stats.rateSuspect);
    EXPECT_EQ(form.statuses, (std::vector<std::string>{"File -> cpu board", "rssponse OK", "           ", "rssponse OK",
                                                       "FLASH ROM write correct done!"}));
    // The bar counts the image's bytes, skipped ones included, and ends full.
    EXPECT_EQ(form.positions.size(), 6u);
    // The six positions are the initial 0 and one for each of the five blocks, skipped or sent.
    EXPECT_EQ(form.positions.back(), form.progressMax);

    // Without the option every block goes out.
    FakeTarget all;
    RecordingForm form2;
    const WriteOutcome every = ProgramImage(form2, *ImageOf(data));
    // Five blocks and the end command.
    EXPECT_EQ(all.Writes().size(), 6u);
    EXPECT_EQ(every.blocksSent, 5u);
    EXPECT_EQ(every.blocksSkipped, 0u);
}

TEST(ProgramImage, BlocksOfTheAlwaysSentRangeGoOutEvenWhenBlank) {
    // A value of 0xFF bytes straddling blocks 1 and 2: both are sent, the
    // blank block 3 is still skipped.
    Bytes data = Counting(5 * 128, 0x21);
    // Bytes 128 to 511 are 0xFF, so blocks 1, 2 and 3 are blank and block 4 is not.
    std::fill(data.begin() + 128, data.begin() + 512, 0xFF);
    FakeTarget target;
    RecordingForm form;
    ProgramOptions options;
    options.skipBlank = true;
    // Bytes 254 to 258 fall in block 1 (128..255) and block 2 (256..383), so both go out though
    // blank.
    options.sendAlwaysFrom = 254;
    options.sendAlwaysTo = 258;
    const WriteOutcome stats = ProgramImage(form, *ImageOf(data), options);
    std::vector<uint32_t> addresses;
    for (const auto& w : target.Writes())
        if (w.size() == 134) addresses.push_back(uint32_t(w[1]) << 24 | w[2] << 16 | w[3] << 8 | w[4]);
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0, 128, 256, 512}));
    EXPECT_EQ(stats.blocksSkipped, 1u);
}

TEST(ProgramImage, RepliesThatPointAtTheBitRate) {
    struct Case {
        const char* what;
        Bytes reply;  // to the second block
        Bytes later;  // fed 50 ms after it
        bool suspect;
    };
    // An error reply with a checksum-error code, an unknown code or no code, and a garbled byte,
    // mark the bit rate as suspect; address and programming errors do not. A code that arrives 50
    // ms after the reply's first byte must still be read as part of that reply.
    const Case cases[] = {
        {"checksum error", {0xD0, proto::kErrChecksum}, {}, true},
        {"checksum error in two parts", {0xD0}, {proto::kErrChecksum}, true},
        {"address error", {0xD0, proto::kErrAddress}, {}, false},
        {"programming error in two parts", {0xD0}, {proto::kErrProgramming}, false},
        {"garbled byte", {0x60}, {}, true},
        {"error reply with an unknown code", {0xD0, 0x0F}, {}, true},
        {"error reply whose code never comes", {0xD0}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTarget target;
        RecordingForm form;
        target.reply = [&](size_t n) {
            if (n == 1 && !c.later.empty())
                form.At(form.clock.now + 50000,
                        [&] { target.device->rx.insert(target.device->rx.end(), c.later.begin(), c.later.end()); });
            return n == 1 ? c.reply : Bytes{proto::kAck};
        };
        const WriteOutcome stats = ProgramImage(form, *ImageOf(Counting(3 * 128)));
        EXPECT_EQ(form.LastStatusText(), "response err");
        // The transfer stops after the second block, still in the programming stage.
        EXPECT_EQ(stats.blocksSent, 2u);
        EXPECT_EQ(stats.stage, WriteStage::Programming);
        EXPECT_EQ(stats.rateSuspect, c.suspect);
    }
    // After the end command too.
    FakeTarget target;
    // A 16-byte image is one block, so command 1 is the end command; a checksum error there gives
    // "write err" and still marks the rate.
    target.reply = [](size_t n) { return n == 1 ? Bytes{0xD0, proto::kErrChecksum} : Bytes{proto::kAck}; };
    RecordingForm form;
    const WriteOutcome stats = ProgramImage(form, *ImageOf(Counting(16)));
    EXPECT_EQ(form.LastStatusText(), "write err");
    EXPECT_TRUE(stats.rateSuspect);
}

}  // namespace
