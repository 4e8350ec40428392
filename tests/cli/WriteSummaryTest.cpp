// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/WriteSummary.h"

#include "cli/JsonValue.h"
#include "cli/JsonWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A read-back verify that found a difference.
VerifyResult ReadMismatch(const std::string& message, uint64_t compared, uint32_t address, uint8_t expected,
                          uint8_t actual) {
    // Fields left unset keep their defaults, so expectedSum and actualSum stay unmeasured and show
    // as null in the JSON below.
    VerifyResult v;
    v.mode = VerifyMode::Read;
    v.message = message;
    v.bytesCompared = compared;
    v.mismatch = true;
    v.address = address;
    v.expectedByte = expected;
    v.actualByte = actual;
    return v;
}

}  // namespace

TEST(WriteSummary, JsonStringEscapesWhateverTheBytesHold) {
    struct Case {
        std::string bytes, json;
    };
    const Case cases[] = {
        {"plain.mot", "\"plain.mot\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\tn\nr\r\x01\x1f\x7f", "\"t\\tn\\nr\\r\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},  // kept
        {"bad\xFF\xC3", "\"bad\\ufffd\\ufffd\""},                  // stray byte, cut sequence
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                        // overlong '/'
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
}

// Fields never set, such as stage, blocks_skipped, verify and serial, come out as null rather than
// 0, so a reader can tell a value never measured from a measured zero.
TEST(WriteSummary, JsonHoldsEveryFieldWithNullsForWhatWasNotMeasured) {
    WriteSummary s;
    s.file = "fw.mot";
    s.port = "/dev/ttyUSB0";
    s.outcome = WriteOutcome::Of(WriteResult::Interrupted, "rssponse OK");
    s.exitStatus = 130;
    s.imageBytes = 1000;
    s.outcome.blocksSent = 4;
    s.outcome.bitRate = 38400;
    s.elapsedSeconds = 2;
    s.board = BoardState::BootModePartial;
    s.programmedTo = 512;
    // bytes_per_s is 256, half of 512, not 1000 / 2, so the rate is not taken from image_bytes.
    // elapsed_s is written with three decimals.
    EXPECT_EQ(
        SummaryJson(s),
        "{\"file\":\"fw.mot\",\"port\":\"/dev/ttyUSB0\",\"outcome\":\"interrupted\",\"stage\":null,"
        "\"message\":\"rssponse OK\",\"exit\":130,\"image_bytes\":1000,\"blocks_sent\":4,"
        "\"blocks_skipped\":null,\"bit_rate\":38400,\"elapsed_s\":2.000,\"bytes_per_s\":256,"
        "\"verify\":null,\"board\":\"boot-mode-partial\",\"programmed_to\":512,\"link_lost\":false,\"serial\":null}");

    // Setting a read mismatch turns verify into an object. The address and bytes are written as
    // decimal numbers: 0x100 gives 256, 0x12 gives 18 and 0x13 gives 19.
    s.outcome.verify = ReadMismatch("verify error at 0x00000100", 4096, 0x100, 0x12, 0x13);
    EXPECT_NE(SummaryJson(s).find("\"verify\":{\"mode\":\"read\",\"ok\":false,\"message\":\"verify error at "
                                  "0x00000100\",\"bytes_compared\":4096,\"expected_sum\":null,\"actual_sum\":null,"
                                  "\"address\":256,\"expected\":18,\"actual\":19}"),
              std::string::npos)
        << SummaryJson(s);
    // An empty list gives a bare [] with no newlines. Otherwise each summary gets its own line,
    // separated by ",\n".
    EXPECT_EQ(SummaryJsonArray({}), "[]");
    EXPECT_EQ(SummaryJsonArray({s, s}), "[\n" + SummaryJson(s) + ",\n" + SummaryJson(s) + "\n]");
}

TEST(WriteSummary, LineShowsTheFiguresAndWhatTheBoardWasLeftWith) {
    WriteSummary done;
    done.outcome = WriteOutcome::Of(WriteResult::Done);
    done.imageBytes = 4096;
    done.outcome.blocksSent = 32;
    done.outcome.bitRate = 38400;
    done.elapsedSeconds = 2;
    done.board = BoardState::RunningNewProgram;
    // 2.0 KiB/s is 4096 bytes over 2 s, which is 2048 B/s. A board left running its new program
    // adds no board clause.
    EXPECT_EQ(SummaryLine(done), "summary: 4096 bytes, 32 blocks sent, 38400 bit/s, 2.00 s, 2.0 KiB/s");

    WriteSummary verified = done;
    verified.skipBlank = true;
    verified.outcome.blocksSkipped = 3;
    verified.outcome.verify.mode = VerifyMode::Sum;
    verified.outcome.verify.passed = true;
    verified.outcome.verify.message = "verify OK";
    // The sum is printed as eight hex digits, after the verify mode.
    verified.outcome.verify.expectedSum = verified.outcome.verify.actualSum = 0x1234;
    EXPECT_EQ(SummaryLine(verified),
              "summary: 4096 bytes, 32 blocks sent, 3 skipped, 38400 bit/s, 2.00 s, 2.0 KiB/s, "
              "verify OK (sum, sum 0x00001234)");
    // A failing read verify names the address and both bytes in hex, then the result name
    // verify-failed. Its empty message leaves the rest of the wording to SummaryLine.
    verified.outcome.result = WriteResult::VerifyFailed;
    verified.outcome.verify = ReadMismatch("", 4096, 0x100, 0xAA, 0xAB);
    EXPECT_NE(
        SummaryLine(verified).find("verify FAILED (read, at 0x00000100: expected 0xAA, read 0xAB), verify-failed"),
        std::string::npos)
        << SummaryLine(verified);

    WriteSummary stopped = done;
    stopped.outcome.result = WriteResult::Interrupted;
    stopped.outcome.blocksSent = 4;
    stopped.board = BoardState::BootModePartial;
    stopped.programmedTo = 512;
    // The rate falls from 2.0 KiB/s to 256 B/s when only blocksSent and programmedTo shrink. A
    // rate under 1 KiB/s is written in B/s. The board clause gives programmedTo as an eight-digit
    // hex address.
    EXPECT_EQ(SummaryLine(stopped),
              "summary: 4096 bytes, 4 blocks sent, 38400 bit/s, 2.00 s, 256 B/s, interrupted; board: in boot mode, "
              "holding a partial image up to address 0x00000200; the next write recovers it ('h8sxwriter reset' only "
              "leaves boot mode)");

    WriteSummary failed;
    failed.outcome = WriteOutcome::TargetFailed(WriteStage::BitRateSync, "");
    failed.imageBytes = 64;
    failed.board = BoardState::BootModeKept;
    failed.elapsedSeconds = 0.5;
    // With no bit rate set, both the bit/s and the per-second figures are left out. 0.5 s prints
    // as 0.50 s, and WriteStage::BitRateSync prints as stage 1.
    EXPECT_EQ(SummaryLine(failed),
              "summary: 64 bytes, 0 blocks sent, 0.50 s, target-failed at stage 1; board: in boot mode, its flash not "
              "erased; the next write or 'h8sxwriter reset' recovers it");

    WriteSummary lost = done;
    lost.board = BoardState::Unknown;
    lost.outcome.linkLost = true;
    // A lost link adds its own clause after the board state.
    EXPECT_EQ(SummaryLine(lost),
              "summary: 4096 bytes, 32 blocks sent, 38400 bit/s, 2.00 s, 2.0 KiB/s; board: in an unknown state; the "
              "next write recovers it; the link was lost before the board's restart");
}

TEST(WriteSummary, ReadsBackWhatItWrites) {
    WriteSummary s;
    s.file = "we\"ird\n\xC3\xA9.mot";
    s.port = "sim2";
    s.outcome = WriteOutcome::TargetFailed(WriteStage::EndProgramming, "verify error");
    s.outcome.result = WriteResult::VerifyFailed;
    s.exitStatus = 1;
    s.imageBytes = 4096;
    s.outcome.blocksSent = 30;
    s.skipBlank = true;
    s.outcome.blocksSkipped = 2;
    s.outcome.bitRate = 115200;
    s.elapsedSeconds = 1.25;
    s.outcome.verify = ReadMismatch("differs", 4224, 0x100, 0x12, 0x13);
    s.board = BoardState::Unknown;
    s.outcome.linkLost = true;
    s.programmedTo = 4096;
    WriteSummary back;
    // Comparing the re-serialized JSON covers every field, including the quote, newline and UTF-8
    // bytes in the file name.
    ASSERT_TRUE(SummaryFromJson(SummaryJson(s), &back));
    EXPECT_EQ(SummaryJson(back), SummaryJson(s));

    // Refused inputs: an empty string, an array, an object with only outcome, an unknown outcome
    // name, and an unterminated object.
    for (const char* bad :
         {"", "[]", "{\"outcome\":\"done\"}", "{\"outcome\":\"fine\",\"board\":\"unknown\",\"exit\":0}",
          "{\"outcome\":\"done\",\"board\":\"unknown\",\"exit\":0"})
        EXPECT_FALSE(SummaryFromJson(bad, &back)) << bad;
}

TEST(JsonValue, ParsesValuesAndRefusesWhatIsNotJson) {
    JsonValue v;
    ASSERT_TRUE(ParseJson(" {\"a\":[1,-2.5e1,true,null,\"x\\u00e9\\ud83d\\ude00\\/\"],\"b\":{}} ", &v));
    const JsonValue* a = v.Get("a");
    ASSERT_TRUE(a && a->array.size() == 5);
    EXPECT_EQ(a->array[0].number, 1);
    EXPECT_EQ(a->array[1].number, -25);
    EXPECT_TRUE(a->array[2].boolean);
    EXPECT_TRUE(a->array[3].IsNull());
    EXPECT_EQ(a->array[4].string, "x\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(v.Get("b")->type, JsonValue::Type::Object);
    // An unpaired high surrogate is accepted and decoded as U+FFFD (EF BF BD) rather than failing
    // the parse.
    ASSERT_TRUE(ParseJson("\"\\ud800x\"", &v));  // a lone surrogate
    EXPECT_EQ(v.string, "\xEF\xBF\xBDx");

    const std::string deep = std::string(40, '[') + std::string(40, ']');
    for (const std::string& bad :
         std::vector<std::string>{"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "-", "tru", "\"a\nb\"", "\"\\x\"",
                                  "\"\\u12\"", "1 2", "{\"a\":1,}", deep})
        EXPECT_FALSE(ParseJson(bad, &v)) << bad;
}
