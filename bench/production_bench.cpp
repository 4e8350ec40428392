// SPDX-License-Identifier: GPL-2.0-or-later
// What the production database adds to a board's write, on the database
// named by DB (an SQLite file or a postgresql:// URI):
//   open   a single write's whole share: the database opened (schema check,
//          journal, take-back of dead writers), one value reserved and the
//          attempt recorded;
//   board  what each board of a gang adds once the database is open: one
//          reservation and one record.
// Usage: production_bench DB [BOARDS]   (default 200)
// Prints the median and the 90th percentile of each, in milliseconds.
#include "production/ProductionRun.h"
#include "production/UtcTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-6s median %7.3f ms   p90 %7.3f ms   (%zu runs)\n", what, ms[ms.size() / 2], ms[ms.size() * 9 / 10],
                ms.size());
}

AttemptRecord Record(int i) {
    AttemptRecord r;
    r.timeUtc = UtcNow();
    r.port = "sim" + std::to_string(i);
    r.file = "bench.mot";
    r.imageSha256 = std::string(64, '0');
    r.outcome = i % 10 == 0 ? "target-failed" : "done";
    r.blocksSent = 129;
    r.bitRate = 38400;
    r.elapsedSeconds = 5;
    r.version = "bench";
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: production_bench DB [BOARDS]\n");
        return 2;
    }
    const int boards = argc > 2 ? std::atoi(argv[2]) : 200;
    ProductionSetup setup;
    setup.serial = true;
    setup.place.address = 0x100;
    setup.series = "bench-" + std::to_string(std::time(nullptr));
    setup.db = argv[1];
    setup.station = "bench";

    std::vector<double> open, board;
    std::string error;
    for (int i = 0; i < std::max(10, boards / 10); ++i) {
        const auto t0 = Clock::now();
        std::vector<std::string> notes;
        std::unique_ptr<ProductionRun> run = OpenProductionRun(setup, &notes, &error);
        std::vector<SerialPatch> patches;
        if (!run || !run->Reserve({"sim"}, &patches, &error)) {
            std::fprintf(stderr, "production_bench: %s\n", error.c_str());
            return 1;
        }
        std::string note;
        run->Finish(0, true, Record(1), &note);
        open.push_back(Ms(t0, Clock::now()));
    }
    std::vector<std::string> notes;
    std::unique_ptr<ProductionRun> run = OpenProductionRun(setup, &notes, &error);
    if (!run) {
        std::fprintf(stderr, "production_bench: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < boards; ++i) {
        const auto t0 = Clock::now();
        std::vector<SerialPatch> patches;
        if (!run->Reserve({"sim"}, &patches, &error)) {
            std::fprintf(stderr, "production_bench: %s\n", error.c_str());
            return 1;
        }
        std::string note;
        run->Finish(0, i % 10 != 0, Record(i), &note);
        if (!note.empty()) std::fprintf(stderr, "production_bench: %s\n", note.c_str());
        board.push_back(Ms(t0, Clock::now()));
    }
    Print("open", open);
    Print("board", board);
    return 0;
}
