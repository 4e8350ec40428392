// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/WriteSummary.h"

#include "cli/JsonValue.h"
#include "cli/JsonWriter.h"
#include "cli/Progress.h"

#include <cstdio>

namespace {

// Every WriteResult, for SummaryFromJson to map an "outcome" name back to its value by comparing
// it with each name WriteResultName gives; a result left out here could not be read back.
constexpr WriteResult kResults[] = {WriteResult::Done,         WriteResult::Cancelled,   WriteResult::FileRefused,
                                    WriteResult::TargetFailed, WriteResult::LinkFailed,  WriteResult::Busy,
                                    WriteResult::VerifyFailed, WriteResult::Interrupted, WriteResult::Crashed,
                                    WriteResult::TimedOut};

// Zero-padded to the given number of hex digits after 0x: Hex(0x1A, 8) gives "0x0000001A", 11
// bytes with the terminator.
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// Any mode other than Sum, None included, is named "read".
const char* ModeName(VerifyMode mode) { return mode == VerifyMode::Sum ? "sum" : "read"; }

// Which of a verify's figures it has (see the contract).
bool HasBytesCompared(const VerifyResult& v) { return v.mode == VerifyMode::Read; }
// A read verify has a differing byte only when it found a mismatch.
bool HasDifference(const VerifyResult& v) { return v.mode == VerifyMode::Read && v.mismatch; }
// Sums exist only for a sum verify that passed or found a mismatch, not for one that failed some
// other way.
bool HasSums(const VerifyResult& v) { return v.mode == VerifyMode::Sum && (v.passed || v.mismatch); }

// Turns a figure the verify or summary does not have into an empty optional for the JSON writer.
template <typename T>
std::optional<T> If(bool present, T value) {
    return present ? std::optional<T>(value) : std::nullopt;
}

// Mode, pass flag and message always go in; each figure goes in only where the predicates above
// say this mode and outcome produced it.
std::string VerifyJson(const VerifyResult& v) {
    return JsonObject()
        .String("mode", ModeName(v.mode))
        .Bool("ok", v.passed)
        .String("message", v.message)
        .Number("bytes_compared", If(HasBytesCompared(v), v.bytesCompared))
        .Number("expected_sum", If(HasSums(v), v.expectedSum))
        .Number("actual_sum", If(HasSums(v), v.actualSum))
        .Number("address", If(HasDifference(v), v.address))
        .Number("expected", If(HasDifference(v), v.expectedByte))
        .Number("actual", If(HasDifference(v), v.actualByte))
        .Text();
}

}  // namespace

// Folds the write's end into the summary; RunWrite calls it before setting the elapsed time and
// the exit status.
void WriteSummary::Conclude(const WriteOutcome& ended, uint32_t imageLength, bool skippedBlank) {
    outcome = ended;
    skipBlank = skippedBlank;
    imageBytes = imageLength;
    board = BoardStateAfter(ended);
    const WriteStage stage = ended.stage;
    // The bit rate is kept only when the write finished or got past the new-rate confirmation;
    // otherwise it becomes 0, which both the JSON and the summary line leave out.
    if (!(ended.Done() || stage > WriteStage::NewBitRateConfirm)) outcome.bitRate = 0;
    programmedTo.reset();
    // A finished write programmed the whole image and its stage is cleared; a failure at or after
    // Programming, or after an earlier erase, keeps the acknowledged end; an earlier failure
    // leaves programmedTo empty.
    if (ended.Done()) {
        outcome.stage = WriteStage::None;
        programmedTo = imageLength;
    } else if (stage >= WriteStage::Programming || ended.erasedEarlier) {
        programmedTo = ended.programmedTo;
    }
    // A verify that a stop cut short, or any interrupted write, is reset to a default
    // VerifyResult, so no verify figures are reported.
    if (ended.verify.stopped || ended.result == WriteResult::Interrupted) outcome.verify = VerifyResult();
}

// E.g. a failed read verify at 0x1000 gives "verify FAILED (read, at 0x00001000: expected 0xFF,
// read 0x00)"; a failure with no figures falls back to its message.
std::string VerifyResultText(const VerifyResult& v) {
    std::string t = std::string(v.passed ? "verify OK (" : "verify FAILED (") + ModeName(v.mode);
    if (v.passed) {
        if (HasBytesCompared(v)) t += ", " + std::to_string(v.bytesCompared) + " bytes";
        if (HasSums(v)) t += ", sum " + Hex(v.actualSum, 8);
    } else if (HasDifference(v)) {
        t += ", at " + Hex(v.address, 8) + ": expected " + Hex(v.expectedByte, 2) + ", read " + Hex(v.actualByte, 2);
    } else if (HasSums(v)) {
        t += ": expected sum " + Hex(v.expectedSum, 8) + ", read " + Hex(v.actualSum, 8);
    } else if (!v.message.empty()) {
        t += ": " + v.message;
    }
    return t + ")";
}

// These names appear in the JSON and are what SummaryFromJson parses back; a value outside the
// listed enumerators is named "target-failed".
const char* WriteResultName(WriteResult result) {
    switch (result) {
    case WriteResult::Done: return "done";
    case WriteResult::Cancelled: return "cancelled";
    case WriteResult::FileRefused: return "file-refused";
    case WriteResult::TargetFailed: return "target-failed";
    case WriteResult::LinkFailed: return "link-failed";
    case WriteResult::Busy: return "busy";
    case WriteResult::VerifyFailed: return "verify-failed";
    case WriteResult::Interrupted: return "interrupted";
    case WriteResult::Crashed: return "crashed";
    case WriteResult::TimedOut: return "timed-out";
    }
    return "target-failed";
}

// A finished or verify-failed write counts the whole image; otherwise the acknowledged end, capped
// at the image length. E.g. programmedTo 0x30000 with a 0x20000 image gives 0x20000; no image
// length gives 0.
uint64_t WriteSummary::BytesWritten() const {
    const uint64_t image = imageBytes.value_or(0);
    if (outcome.result == WriteResult::Done || outcome.result == WriteResult::VerifyFailed) return image;
    const uint64_t acked = programmedTo.value_or(0);
    return acked < image ? acked : image;
}

// Zero when no time was measured, so there is no division by zero.
double WriteSummary::BytesPerSecond() const {
    return elapsedSeconds > 0 ? static_cast<double>(BytesWritten()) / elapsedSeconds : 0;
}

// A stage of None, a zero bit rate and blocks_skipped without skip-blank are passed as empty
// optionals; verify and serial go in raw, as an object, a JSON string or null.
std::string SummaryJson(const WriteSummary& s) {
    const WriteOutcome& o = s.outcome;
    return JsonObject()
        .String("file", s.file)
        .String("port", s.port)
        .String("outcome", WriteResultName(o.result))
        .Number("stage", If(o.stage != WriteStage::None, static_cast<int>(o.stage)))
        .String("message", o.message)
        .Number("exit", static_cast<uint64_t>(s.exitStatus))
        .Number("image_bytes", s.imageBytes)
        .Number("blocks_sent", uint64_t{o.blocksSent})
        .Number("blocks_skipped", If(s.skipBlank, o.blocksSkipped))
        .Number("bit_rate", If(o.bitRate != 0, o.bitRate))
        .Fixed("elapsed_s", s.elapsedSeconds, 3)
        .Fixed("bytes_per_s", s.BytesPerSecond(), 0)
        .Raw("verify", o.verify.mode != VerifyMode::None ? VerifyJson(o.verify) : "null")
        .String("board", BoardStateName(s.board))
        .Number("programmed_to", s.programmedTo)
        .Bool("link_lost", o.linkLost)
        .Raw("serial", s.serial ? JsonString(*s.serial) : "null")
        .Text();
}

std::string SummaryJsonArray(const std::vector<WriteSummary>& all) {
    std::vector<std::string> items;
    for (const WriteSummary& s : all) items.push_back(SummaryJson(s));
    return JsonArray(items);
}

namespace {

// A nonnegative number under key, truncated toward zero into T: 2.9 becomes 2. A missing or
// negative number gives an empty optional.
template <typename T>
std::optional<T> Whole(const JsonValue& v, const std::string& key) {
    const std::optional<double> n = v.Number(key);
    if (!n || *n < 0) return std::nullopt;
    return static_cast<T>(*n);
}

}  // namespace

// Reads back what SummaryJson writes. Outcome, board and exit must be present, and outcome and
// board must name known values; otherwise it returns false and *out is left as it was.
bool SummaryFromJson(const std::string& text, WriteSummary* out) {
    JsonValue v;
    if (!ParseJson(text, &v) || v.type != JsonValue::Type::Object) return false;
    WriteSummary s;
    WriteOutcome& o = s.outcome;
    const std::optional<std::string> outcome = v.String("outcome"), board = v.String("board");
    const std::optional<double> exit = v.Number("exit");
    if (!outcome || !board || !exit) return false;
    bool known = false;
    for (WriteResult r : kResults)
        if (*outcome == WriteResultName(r)) o.result = r, known = true;
    if (!known) return false;
    known = false;
    // Tries each BoardState from 0 through Unknown, so a state ordered after Unknown would never
    // match.
    for (int k = 0; k <= static_cast<int>(BoardState::Unknown); ++k)
        if (*board == BoardStateName(static_cast<BoardState>(k))) s.board = static_cast<BoardState>(k), known = true;
    if (!known) return false;

    s.file = v.String("file").value_or("");
    s.port = v.String("port").value_or("");
    o.message = v.String("message").value_or("");
    s.exitStatus = static_cast<int>(*exit);
    // A missing stage becomes WriteStage 0.
    o.stage = static_cast<WriteStage>(static_cast<uint8_t>(Whole<int>(v, "stage").value_or(0)));
    s.imageBytes = Whole<uint64_t>(v, "image_bytes");
    o.blocksSent = Whole<uint32_t>(v, "blocks_sent").value_or(0);
    const std::optional<uint32_t> skipped = Whole<uint32_t>(v, "blocks_skipped");
    // Skip-blank is taken from whether blocks_skipped is present, since SummaryJson writes that
    // field only with skipBlank set.
    s.skipBlank = skipped.has_value();
    o.blocksSkipped = skipped.value_or(0);
    o.bitRate = Whole<uint32_t>(v, "bit_rate").value_or(0);
    s.elapsedSeconds = v.Number("elapsed_s").value_or(0);
    s.programmedTo = Whole<uint32_t>(v, "programmed_to");
    o.linkLost = v.Bool("link_lost").value_or(false);
    s.serial = v.String("serial");
    if (const JsonValue* verify = v.Get("verify"); verify && verify->type == JsonValue::Type::Object) {
        VerifyResult& r = o.verify;
        // Any mode but "sum" reads back as Read.
        r.mode = verify->String("mode").value_or("") == "sum" ? VerifyMode::Sum : VerifyMode::Read;
        r.passed = verify->Bool("ok").value_or(false);
        r.message = verify->String("message").value_or("");
        r.bytesCompared = Whole<uint64_t>(*verify, "bytes_compared").value_or(0);
        const std::optional<uint32_t> expectedSum = Whole<uint32_t>(*verify, "expected_sum");
        const std::optional<uint32_t> address = Whole<uint32_t>(*verify, "address");
        r.expectedSum = expectedSum.value_or(0);
        r.actualSum = Whole<uint32_t>(*verify, "actual_sum").value_or(0);
        r.address = address.value_or(0);
        r.expectedByte = Whole<uint8_t>(*verify, "expected").value_or(0);
        r.actualByte = Whole<uint8_t>(*verify, "actual").value_or(0);
        // Mismatch is rebuilt from the figures that were written: a read verify's address is
        // present only with a mismatch, and the sums of a sum verify that did not pass are present
        // only when it found one.
        r.mismatch = r.mode == VerifyMode::Read ? address.has_value() : expectedSum.has_value() && !r.passed;
    }
    *out = s;
    return true;
}

// E.g. a target-failed write at stage 3 gives "target-failed at stage 3".
std::string OutcomeText(const WriteSummary& s) {
    std::string t = WriteResultName(s.outcome.result);
    if (s.outcome.stage != WriteStage::None) t += " at stage " + std::to_string(static_cast<int>(s.outcome.stage));
    return t;
}

// The board is described only when it is neither running the new program nor untouched.
bool TellsBoardState(const WriteSummary& s) {
    return s.board != BoardState::RunningNewProgram && s.board != BoardState::Untouched;
}

// E.g. "summary: 4096 bytes, 2 blocks sent, 38400 bit/s, 1.25 s, ...". Throughput appears only
// when bytes were written in a measured time, and the outcome only when the write did not finish.
std::string SummaryLine(const WriteSummary& s) {
    const WriteOutcome& o = s.outcome;
    std::string t = "summary: ";
    if (s.serial) t += "serial " + *s.serial + ", ";
    t += s.imageBytes ? std::to_string(*s.imageBytes) + " bytes" : std::string("no image");
    t += ", " + std::to_string(o.blocksSent) + (o.blocksSent == 1 ? " block sent" : " blocks sent");
    if (s.skipBlank) t += ", " + std::to_string(o.blocksSkipped) + " skipped";
    if (o.bitRate != 0) t += ", " + std::to_string(o.bitRate) + " bit/s";
    t += ", " + FixedPoint(s.elapsedSeconds, 2) + " s";
    if (s.BytesWritten() > 0 && s.elapsedSeconds > 0) t += ", " + FormatBytes(s.BytesPerSecond()) + "/s";
    if (o.verify.mode != VerifyMode::None) t += ", " + VerifyResultText(o.verify);
    if (o.result != WriteResult::Done) t += ", " + OutcomeText(s);
    if (TellsBoardState(s)) t += "; board: " + DescribeBoard(s.board, s.programmedTo);
    if (o.linkLost) t += "; the link was lost before the board's restart";
    return t;
}
