// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a command-line write in one record: what was written where, how
// it ended (the core's WriteOutcome), how long it took and what state the
// board was left in. The write prints it as one summary line, or with --json
// as one JSON object on standard output; a gang write reads its children's
// objects back and prints a line per board, a table, or an array of them.
//
// Contract
// - Conclude takes in the outcome of a write that ran, as the reports show
//   it: no stage once done, the bit rate only once programming
//   ran at it (after the new rate's confirmation), no verify that a stop cut
//   short; the end of the acknowledged blocks is the image's end when done
//   and is known from the programming on.
// - The reports show what the record holds: a stage None, a bit rate 0, a
//   verify of mode None and an absent imageBytes or programmedTo are null in
//   JSON and left out of the summary line; the skipped blocks are shown only
//   for a write that skipped blank blocks (skipBlank). A verify's figures
//   follow from its mode: the bytes compared for read, the address and bytes
//   of a difference for read, the two sums for sum when it passed or found a
//   difference.
// - JSON is written by cli/JsonWriter.h (its escaping rules apply to every
//   text); numbers with the C locale's decimal point.
#pragma once

#include "core/BoardState.h"
#include "core/WriteOutcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WriteSummary {
    std::string file;
    std::string port;      // the device path, or the converter's serial number
    WriteOutcome outcome;  // how it ended, what programming and the verify did
    bool skipBlank = false;
    int exitStatus = 1;
    std::optional<uint64_t> imageBytes;
    double elapsedSeconds = 0;
    BoardState board = BoardState::Unknown;
    std::optional<uint32_t> programmedTo;  // the end of the acknowledged blocks
    bool linkLost = false;                 // the link was gone at the final restart: no restart
    std::optional<std::string> serial;     // the board's value (--serial), as shown

    // The bytes of the image that were acknowledged: the image when the
    // write is done, less when it stopped.
    uint64_t BytesWritten() const;
    // BytesWritten per second of the whole write, 0 without a time.
    double BytesPerSecond() const;

    // The end of a write of an image of `imageBytes` bytes (see above): the
    // outcome, the board's state and the figures; file, port, exit status
    // and time stay the caller's.
    void Conclude(const WriteOutcome& ended, uint32_t imageBytes, bool skippedBlank);
};

// "done", "cancelled", "file-refused", "target-failed", "link-failed",
// "busy", "verify-failed", "interrupted", "crashed", "timed-out".
const char* WriteResultName(WriteResult result);

// One JSON object, on one line, without a line end.
std::string SummaryJson(const WriteSummary& s);
// A JSON array of the objects, one a line.
std::string SummaryJsonArray(const std::vector<WriteSummary>& all);

// Reads back what SummaryJson wrote; false when `text` is not such an object
// (unknown names of outcome or board state included).
bool SummaryFromJson(const std::string& text, WriteSummary* out);

// "verify OK (read, 4224 bytes)", "verify FAILED (sum: expected sum ..., read ...)".
std::string VerifyResultText(const VerifyResult& v);

// The outcome's name with the stage that failed: "target-failed at stage 7".
std::string OutcomeText(const WriteSummary& s);

// True when the write touched the board and did not leave it running the new
// program: the reports then say what state the board is in.
bool TellsBoardState(const WriteSummary& s);

// The summary line, e.g.
//   "summary: 4096 bytes, 33 blocks sent, 3.21 s, 1.2 KiB/s, verify OK (read, 4224 bytes)"
// with the board's value first when it was given one: "summary: serial 17, ...".
// and, when the write did not end with the new program running, the board's
// state: "...; board: in boot mode, flash erased; ...", followed by "; the
// link was lost before the board's restart" when it was.
std::string SummaryLine(const WriteSummary& s);
