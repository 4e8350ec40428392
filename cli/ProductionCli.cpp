// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/ProductionCli.h"

#include "cli/Commands.h"
#include "cli/JsonWriter.h"
#include "host/Files.h"
#include "link/SystemPorts.h"
#include "production/OpenStore.h"
#include "production/Sha256.h"
#include "production/UtcTime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

void Say(const std::string& line) { std::fprintf(stderr, "h8sxwriter: %s\n", line.c_str()); }

// --- The record's columns -----------------------------------------------------

struct Column {
    const char* name;  // CSV header and JSON key
    // Only PrintJson reads this flag: the column's text goes in raw, or as null when it is empty.
    // CSV and the table ignore it.
    bool number;       // JSON: a number (or null when empty)
    std::string (*of)(const AttemptRecord&);
};

// The array's order is the CSV column order and the JSON member order. stage is empty when absent,
// and a bit_rate of 0 is written as empty (null in JSON).
const Column kColumns[] = {
    {"time_utc", false, [](const AttemptRecord& r) { return r.timeUtc; }},
    {"station", false, [](const AttemptRecord& r) { return r.station; }},
    {"port", false, [](const AttemptRecord& r) { return r.port; }},
    {"converter", false, [](const AttemptRecord& r) { return r.converter; }},
    {"series", false, [](const AttemptRecord& r) { return r.series; }},
    {"value", false, [](const AttemptRecord& r) { return r.value; }},
    {"outcome", false, [](const AttemptRecord& r) { return r.outcome; }},
    {"stage", true, [](const AttemptRecord& r) { return r.stage ? std::to_string(*r.stage) : std::string(); }},
    {"verify_mode", false, [](const AttemptRecord& r) { return r.verifyMode; }},
    {"verify_result", false, [](const AttemptRecord& r) { return r.verifyResult; }},
    {"blocks_sent", true, [](const AttemptRecord& r) { return std::to_string(r.blocksSent); }},
    {"blocks_skipped", true, [](const AttemptRecord& r) { return std::to_string(r.blocksSkipped); }},
    {"bit_rate", true, [](const AttemptRecord& r) { return r.bitRate ? std::to_string(r.bitRate) : std::string(); }},
    {"elapsed_s", true, [](const AttemptRecord& r) { return FixedPoint(r.elapsedSeconds, 3); }},
    {"file", false, [](const AttemptRecord& r) { return r.file; }},
    {"image_sha256", false, [](const AttemptRecord& r) { return r.imageSha256; }},
    {"version", false, [](const AttemptRecord& r) { return r.version; }},
    {"message", false, [](const AttemptRecord& r) { return r.message; }},
};

// A field is quoted only when it holds a comma, a quote, CR or LF, with inner quotes doubled:
// a"b,c becomes "a""b,c".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void PrintCsv(const std::vector<AttemptRecord>& records) {
    std::string out;
    // `&c == kColumns` marks the first column, so no row starts with a comma.
    for (const Column& c : kColumns) out += (&c == kColumns ? "" : ",") + std::string(c.name);
    // Rows end in CRLF. The whole text is built first and written with one fputs.
    out += "\r\n";
    for (const AttemptRecord& r : records) {
        for (const Column& c : kColumns) out += (&c == kColumns ? "" : ",") + CsvField(c.of(r));
        out += "\r\n";
    }
    std::fputs(out.c_str(), stdout);
}

void PrintJson(const std::vector<AttemptRecord>& records) {
    std::vector<std::string> items;
    for (const AttemptRecord& r : records) {
        JsonObject o;
        for (const Column& c : kColumns) {
            const std::string v = c.of(r);
            if (c.number)
                o.Raw(c.name, v.empty() ? "null" : v);
            else
                o.String(c.name, v);
        }
        items.push_back(o.Text());
    }
    std::printf("%s\n", JsonArray(items).c_str());
}

void PrintTable(const std::vector<AttemptRecord>& records) {
    std::vector<std::vector<std::string>> rows{
        {"time (UTC)", "station", "board", "series", "value", "outcome", "verify", "blocks", "time", "file"}};
    for (const AttemptRecord& r : records) {
        std::string outcome = r.outcome;
        if (r.stage) outcome += " at stage " + std::to_string(*r.stage);
        // A record without verification shows "-"; otherwise the mode and result, e.g. "sum ok".
        const std::string verify = r.verifyMode.empty() ? "-" : r.verifyMode + " " + r.verifyResult;
        std::string blocks = std::to_string(r.blocksSent);
        // Skipped blocks are shown only when there are some, e.g. "40+3 skipped".
        if (r.blocksSkipped) blocks += "+" + std::to_string(r.blocksSkipped) + " skipped";
        rows.push_back({r.timeUtc, r.station, r.port, r.series.empty() ? "-" : r.series,
                        r.value.empty() ? "-" : r.value, outcome, verify, blocks,
                        FixedPoint(r.elapsedSeconds, 2) + " s", r.file});
    }
    // Each width is the longest cell of its column, header included. Every column but the last is
    // padded to its width plus 2, so a cell "ab" in a 5-wide column gets 5 spaces; the last cell
    // is not padded.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c] + std::string(widths[c] + 2 - row[c].size(), ' ') : row[c];
        std::printf("%s\n", line.c_str());
    }
}

// On failure the error is printed once here and null is returned.
std::unique_ptr<ProductionStore> OpenForCommand(const CliArgs& args) {
    std::string error;
    std::unique_ptr<ProductionStore> store = OpenStore(StorePlaceOf(args.db), &error);
    if (!store) Say(error);
    return store;
}

}  // namespace

bool KeepsRecord(const CliArgs& args) { return args.serialGiven || args.dbGiven || !args.station.empty(); }

std::string SeriesNameOf(const CliArgs& args) {
    if (!args.series.empty()) return args.series;
    // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // "out/fw.mot" becomes "fw".
    std::string name = args.file.substr(args.file.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes ("a.b.mot" becomes "a.b"). dot > 0 keeps a name that starts
    // with its only dot, such as ".mot", whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string ConverterSerialOf(const std::string& port) {
    // Both sides go through CanonicalPath, so another path to the same port still matches.
    const std::string path = CanonicalPath(port);
    for (const LinkProvider::Entry& converter : MakeSystemProvider()->List())
        if (CanonicalPath(converter.path) == path) return converter.serial;
    return "";
}

std::string SerialPatchOption(const SerialPatch& patch) {
    char address[16];
    // The address is uppercase hex without padding, and each byte is two uppercase digits. Address
    // 0x1F00, bytes {0x0A, 0xFF} and text X give "--serial-patch=0x1F00:0AFF:X".
    std::snprintf(address, sizeof address, "0x%X", patch.address);
    std::string hex;
    for (uint8_t b : patch.bytes) {
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
    }
    return "--serial-patch=" + std::string(address) + ":" + hex + ":" + patch.text;
}

bool StartProduction(const CliArgs& args, const FlashImage& image, const std::vector<std::string>& ports,
                     ProductionWrite* out) {
    // Without a record nothing is opened: out->run stays null and the write goes on.
    if (!KeepsRecord(args)) return true;
    ProductionSetup setup;
    setup.serial = args.serialGiven;
    setup.place = args.serialPlace;
    setup.listPath = args.serialList;
    setup.series = SeriesNameOf(args);
    setup.db = args.db;
    setup.station = args.station;
    std::vector<std::string> notes;
    std::string error;
    out->run = OpenProductionRun(setup, &notes, &error);
    // Notes are printed even when the opening failed, before its error.
    for (const std::string& note : notes) Say(note);
    if (!out->run) {
        Say(error);
        return false;
    }
    if (!out->run->Reserve(ports, &out->patches, &error)) {
        Say(error);
        // A failed reservation clears out->run, as a failed opening leaves it.
        out->run.reset();
        return false;
    }
    out->file = args.file;
    // The hash covers the image's first ImageLength bytes.
    out->imageSha256 = Sha256Hex(image.Bytes(), image.ImageLength);
    return true;
}

void RecordAttempt(ProductionWrite& production, size_t board, const WriteSummary& s, const std::string& converter) {
    // Without a run (no record kept) the attempt is not recorded.
    if (!production.run) return;
    AttemptRecord r;
    r.timeUtc = UtcNow();
    r.port = s.port;
    r.converter = converter;
    r.file = production.file;
    r.imageSha256 = production.imageSha256;
    const WriteOutcome& o = s.outcome;
    r.outcome = WriteResultName(o.result);
    // WriteStage::None leaves stage unset, so its column is empty (null in JSON).
    if (o.stage != WriteStage::None) r.stage = static_cast<int>(o.stage);
    if (o.verify.mode != VerifyMode::None) {
        // Any mode other than Sum is recorded as "read".
        r.verifyMode = o.verify.mode == VerifyMode::Sum ? "sum" : "read";
        r.verifyResult = o.verify.passed ? "ok" : "failed";
    }
    r.blocksSent = o.blocksSent;
    // Skipped blocks count only when the summary's skipBlank was on; otherwise 0 is recorded.
    r.blocksSkipped = s.skipBlank ? o.blocksSkipped : 0;
    r.bitRate = o.bitRate;
    r.elapsedSeconds = s.elapsedSeconds;
    r.version = H8SXWRITER_VERSION;
    r.message = o.message;
    std::string note;
    // o.Done() decides whether the board's value ends as done. Finish's note, when it has one,
    // goes to standard error.
    production.run->Finish(board, o.Done(), r, &note);
    if (!note.empty()) Say(note);
}

int RunLog(const CliArgs& args) {
    std::unique_ptr<ProductionStore> store = OpenForCommand(args);
    // A database that cannot be opened ends with the usage status; a failing query ends with the
    // failure status.
    if (!store) return kExitUsage;
    LogFilter filter;
    filter.series = args.series;
    filter.since = args.since;
    std::vector<AttemptRecord> records;
    std::string error;
    if (!store->Log(filter, &records, &error)) {
        Say(error);
        return kExitFailure;
    }
    // --csv wins when both --csv and --json are given.
    if (args.csv)
        PrintCsv(records);
    else if (args.json)
        PrintJson(records);
    else
        PrintTable(records);
    std::fflush(stdout);
    return kExitOk;
}

int RunSeries(const CliArgs& args) {
    std::unique_ptr<ProductionStore> store = OpenForCommand(args);
    if (!store) return kExitUsage;
    std::string error;
    std::optional<SeriesState> s;
    if (!store->GetSeries(args.name, &s, &error)) {
        Say(error);
        return kExitFailure;
    }
    // A missing series is created, then read back so the report below can print it. Any failing
    // step, or a read-back that finds nothing, ends with the failure status.
    if (!s) {
        if (!store->CreateSeries(args.name, args.start, args.step, &error) ||
            !store->GetSeries(args.name, &s, &error) || !s) {
            Say(error);
            return kExitFailure;
        }
        std::printf("created the series %s\n", args.name.c_str());
    } else if ((args.startGiven && (s->list || args.start != s->start)) ||
               (args.stepGiven && (s->list || args.step != s->step))) {
        // A series that exists is refused, with the usage status, when a given --start or --step
        // differs from it, or is given at all for a list series. Matching values just show the
        // series.
        Say("the series " + args.name + " exists already, " +
            (s->list ? std::string("from a --serial-list")
                     : "with start " + std::to_string(s->start) + " and step " + std::to_string(s->step)));
        return kExitUsage;
    }
    std::string retry;
    // Values out for retry are listed after " (", or " (lines " for a list series, and separated
    // by ", ". Values {7, 9} give " (7, 9)".
    for (int64_t v : s->returned) retry += (retry.empty() ? (s->list ? " (lines " : " (") : ", ") + std::to_string(v);
    if (!retry.empty()) retry += ")";
    // A list series shows its next value as a line number, not as a value.
    if (s->list)
        std::printf("series %s: a list of %lld values\nnext value: line %lld\n", s->name.c_str(),
                    static_cast<long long>(s->listLength), static_cast<long long>(s->next));
    else
        std::printf("series %s: start %lld, step %lld\nnext value: %lld\n", s->name.c_str(),
                    static_cast<long long>(s->start), static_cast<long long>(s->step), static_cast<long long>(s->next));
    std::printf("out for retry: %zu%s\nreserved: %lld\ndone: %lld\n", s->returned.size(), retry.c_str(),
                static_cast<long long>(s->reserved), static_cast<long long>(s->done));
    std::fflush(stdout);
    return kExitOk;
}
