// SPDX-License-Identifier: GPL-2.0-or-later
// Production writes end to end: a value per board from a series, every
// attempt on record, through the real executable on simulated boards. On
// SQLite always; on PostgreSQL when H8_TEST_PG_URI names a server
// (tests/production/pg-test.sh starts a private one).
#include "CliFiles.h"
#include "RunPosix.h"

#include "cli/JsonValue.h"
#include "production/OpenStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// 0x400 is 1024, which lies past the end of the 700-byte image, so writing the value extends the
// image.
constexpr uint32_t kAddress = 0x400;  // behind the 700-byte image: the patch extends it

// A test's own data folder (the journal lies there) and files.
struct Line {
    TempDir dir;
    std::string db;
    // The dir member is declared before db, so the TempDir exists by the time its Sub call builds
    // the path in this initializer.
    Line() : db(dir.Sub("data/production.db")) {
        ::setenv("XDG_DATA_HOME", dir.Sub("data").c_str(), 1);
        WriteFile(dir.Sub("fw.mot"), MakeSrec(Pattern(700)));
    }
    std::string Flash(const std::string& name) const { return dir.Sub(name + ".bin"); }
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<JsonValue> JsonArray(const std::string& out) {
    JsonValue v;
    if (!ParseJson(out, &v) || v.type != JsonValue::Type::Array) {
        ADD_FAILURE() << "not a JSON array:\n" << out;
        return {};
    }
    return v.array;
}

// The four bytes at kAddress of a board's flash file.
std::string ValueInFlash(const std::string& flash) {
    const std::string bytes = ReadFile(flash);
    // A flash file shorter than kAddress + 4 gives "", which never equals a 4-byte value. So a
    // board that was never written fails the comparison.
    return bytes.size() >= kAddress + 4 ? bytes.substr(kAddress, 4) : "";
}

// The value is written big-endian, and each char keeps only the low byte of its shift. For
// example, Be32(3) is the bytes 00 00 00 03.
std::string Be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::vector<JsonValue> Log(const std::string& db, const std::string& series) {
    // The log is read through the executable's own log command, so what it prints is checked, not
    // the store directly.
    RunResult r = RunWriter({"log", "--db", db, "--series", series, "--json"}, kLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    return JsonArray(r.out);
}

std::optional<SeriesState> State(const std::string& db, const std::string& series) {
    std::string error;
    // StorePlaceOf takes either a file path or a PostgreSQL URI, so State serves both the SQLite
    // and the PostgreSQL tests.
    std::unique_ptr<ProductionStore> store = OpenStore(StorePlaceOf(db), &error);
    std::optional<SeriesState> s;
    if (!store || !store->GetSeries(series, &s, &error)) ADD_FAILURE() << error;
    return s;
}

// Waits (bounded) until the writer holds `n` reservations of the series.
bool AwaitReserved(const std::string& db, const std::string& series, int64_t n) {
    // The loop polls at most 1000 times with 10 ms between polls, about ten seconds. It reopens
    // the store on each poll and is satisfied only by exactly n reservations.
    for (int i = 0; i < 1000; ++i) {
        std::string error;
        std::unique_ptr<ProductionStore> store = OpenStore(StorePlaceOf(db), &error);
        std::optional<SeriesState> s;
        if (store && store->GetSeries(series, &s, &error) && s && s->reserved == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// When the text has no newline, find returns npos and substr returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST(Production, AGangOfSixGetsSixValuesAndTheFailedTwoGetTheirsBackOnTheRerun) {
    Line line;
    // The faults are at indexes 2 and 4, so boards b3 and b5 fail: one fails on the target and one
    // fails its verify.
    const std::vector<std::string> faults = {"", "", "error=0x50", "", "corrupt=0x10", ""};
    std::vector<std::string> args = {"write", line.dir.Sub("fw.mot"), "--serial", "0x400", "--verify", "--db", line.db,
                                     "--json"};
    for (size_t k = 0; k < faults.size(); ++k) args.push_back(Sim(line.Flash("b" + std::to_string(k + 1)), faults[k]));
    RunResult r = RunWriter(args, kLimit);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<JsonValue> first = JsonArray(r.out);
    ASSERT_EQ(first.size(), 6u) << r.out;
    for (size_t k = 0; k < 6; ++k) {
        // Values are handed out in board order, faulty boards included: board index k gets serial
        // k+1.
        EXPECT_EQ(first[k].String("serial"), std::to_string(k + 1)) << k;
        const bool faulty = k == 2 || k == 4;
        EXPECT_EQ(first[k].String("outcome"), faulty ? (k == 2 ? "target-failed" : "verify-failed") : "done") << k;
        // The boards that passed hold their value in flash, and were verified with it.
        if (!faulty) {
            // With no format after the address, the value is four big-endian bytes. For example,
            // board index 3 holds 00 00 00 04.
            EXPECT_EQ(ValueInFlash(line.Flash("b" + std::to_string(k + 1))), Be32(k + 1)) << k;
        }
    }

    // The two failed boards, mended, get the two values back, lowest first.
    r = RunWriter({"write", line.dir.Sub("fw.mot"), "--serial", "0x400", "--verify", "--db", line.db,
                   Sim(line.Flash("b3")), Sim(line.Flash("b5"))},
                  kLimit);
    // On the rerun, b3 is sim1 and b5 is sim2, so the lower returned value, 3, goes to the first
    // board.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ValueInFlash(line.Flash("b3")), Be32(3));
    EXPECT_EQ(ValueInFlash(line.Flash("b5")), Be32(5));
    EXPECT_NE(r.out.find("sim1: serial 3, done"), std::string::npos) << r.out;

    const std::vector<JsonValue> log = Log(line.db, "fw");
    // There are 8 attempts: 6 from the gang and 2 from the rerun.
    ASSERT_EQ(log.size(), 8u);
    std::multiset<std::string> done;
    for (const JsonValue& a : log) {
        const std::string outcome = a.String("outcome").value_or("");
        if (outcome == "done") done.insert(a.String("value").value_or(""));
        // A target-failed board stopped before its verify, so only the other outcomes carry a
        // verify result.
        if (outcome != "target-failed") {
            EXPECT_EQ(a.String("verify_mode"), "read");
            EXPECT_EQ(a.String("verify_result"), outcome == "done" ? "ok" : "failed");
        }
        // A SHA-256 digest in hexadecimal is 64 characters long.
        EXPECT_EQ(a.String("image_sha256")->size(), 64u);
    }
    // Each of the six values is done exactly once: none was given twice and none was lost.
    EXPECT_EQ(done, (std::multiset<std::string>{"1", "2", "3", "4", "5", "6"}));
    const std::optional<SeriesState> s = State(line.db, "fw");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->done, 6);
    // Nothing is left out for retry once the two returned values are used again.
    EXPECT_TRUE(s->returned.empty());

    // The CSV: a header, then one row per attempt.
    r = RunWriter({"log", "--db", line.db, "--csv"}, kLimit);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> rows = r.OutLines();
    // The 9 rows are a header plus one row for each of the 8 attempts.
    ASSERT_EQ(rows.size(), 9u) << r.out;
    EXPECT_EQ(rows[0].rfind("time_utc,station,port,converter,series,value,outcome,stage,", 0), 0u) << rows[0];
}

TEST(Production, AKilledWritersReservationIsTakenBackByTheNextRun) {
    Line line;
    const std::vector<std::string> args = {
        "write", line.dir.Sub("fw.mot"), "--serial", "0x400:dec:6", "--db", line.db, "--station", "st1"};
    // A slow board, so that the writer is killed while it programs.
    RunResult r = RunWriterWhile(Concat(args, {Sim(line.Flash("b1"), "program-time=2s")}), kLimit, [&](pid_t pid) {
        // The kill comes only after a value is reserved, so the store is left holding a
        // reservation with no finish.
        EXPECT_TRUE(AwaitReserved(line.db, "fw", 1));
        ::kill(pid, SIGKILL);
    });
    // The test expects -1 for a writer killed by a signal.
    EXPECT_EQ(r.status, -1);

    r = RunWriter(Concat(args, {Sim(line.Flash("b1"))}), kLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("took back value 1 of series fw (sim), reserved by a writer that ended without finishing"),
              std::string::npos)
        << r.err;
    // The dec:6 format writes six ASCII decimal digits, so value 1 becomes "000001".
    EXPECT_EQ(ReadFile(line.Flash("b1")).substr(kAddress, 6), "000001");
    const std::vector<JsonValue> log = Log(line.db, "fw");
    ASSERT_EQ(log.size(), 2u);
    // The killed attempt is on record as crashed, ahead of the rerun that finished it.
    EXPECT_EQ(log[0].String("outcome"), "crashed");
    EXPECT_EQ(log[1].String("outcome"), "done");
    EXPECT_EQ(log[1].String("value"), "1");
    EXPECT_EQ(log[1].String("station"), "st1");
}

TEST(Production, BadInputEndsTheCommandBeforeAnyBoardIsTouched) {
    Line line;
    line.dir.Write("bad.txt", "00:11:22\n00:11:2\n");
    line.dir.Write("dup.txt", "001122\n00:11:22\n");
    line.dir.Write("macs.txt", "00:1B:2C:3D:4E:5F\n");
    line.dir.MakeDir("adir");
    struct Case {
        std::vector<std::string> options;
        std::string message;  // in the first line on standard error
    };
    const std::string list = line.dir.Sub("macs.txt");
    const Case cases[] = {
        {{"--serial", "0xF0000"}, "do not fit in the flash"},
        {{"--serial", "0x400:be24"}, "--serial: unknown format 'be24'"},
        {{"--serial", "0x400", "--serial-list", line.dir.Sub("bad.txt")}, "bad.txt line 2: '00:11:2' is not a value"},
        {{"--serial", "0x400", "--serial-list", line.dir.Sub("dup.txt")}, "dup.txt line 2: duplicate of line 1"},
        {{"--serial", "0x400:be32", "--serial-list", list}, "the list's values have 6 bytes"},
        {{"--serial-list", list}, "--serial-list needs --serial"},
        {{"--serial", "0x400", "--db", line.dir.Sub("adir")}, "cannot be used"},
        {{"--serial", "0x400", "--db", "postgresql://nobody@127.0.0.1:1/none"}, "cannot be used: PostgreSQL:"},
        // One value for two boards.
        {{"--serial", "0x400", "--serial-list", list, "--series", "macs", Sim(line.Flash("other"))},
         "the list of series macs is used up: 2 values wanted, 1 left"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        // A case that names its own --db keeps it, and every other case uses the test's database.
        if (std::find(options.begin(), options.end(), "--db") == options.end())
            options.insert(options.end(), {"--db", line.db});
        RunResult r = RunWriter(Concat({"write", line.dir.Sub("fw.mot"), Sim(line.Flash("b1"))}, options), kLimit);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(FirstLine(r.err).find(c.message), std::string::npos) << r.err;
        bool exists = true;
        ReadFile(line.Flash("b1"), &exists);
        // No flash file exists, so the simulated board was never opened.
        EXPECT_FALSE(exists) << c.message << ": the board was touched";
    }
    // Nothing was left reserved by the refused runs.
    const std::optional<SeriesState> macs = State(line.db, "macs");
    ASSERT_TRUE(macs);
    EXPECT_EQ(macs->reserved, 0);
    EXPECT_EQ(macs->next, 1);

    RunResult r = RunWriter({"series", "s", "--step", "0", "--db", line.db}, kLimit);
    EXPECT_EQ(r.status, 2);
    // --step takes only a whole number from 1 up, so 0 is refused with exit status 2.
    EXPECT_EQ(FirstLine(r.err), "h8sxwriter: bad value for --step: '0' (a whole number from 1)");
}

TEST(Production, SeriesShowsWhereItStands) {
    Line line;
    RunResult r = RunWriter({"series", "boards", "--start", "1000", "--step", "10", "--db", line.db}, kLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "created the series boards\nseries boards: start 1000, step 10\nnext value: 1000\nout for retry: 0\n"
              "reserved: 0\ndone: 0\n");
    r = RunWriter({"write", line.dir.Sub("fw.mot"), "--serial", "0x400:le32", "--series", "boards", "--db", line.db,
                   Sim(line.Flash("b1")), Sim(line.Flash("b2"), "error=0x50")},
                  kLimit);
    EXPECT_EQ(r.status, 1);
    // le32 writes 1000, which is 0x3E8, little-endian as E8 03 00 00. The first board gets the
    // series' start.
    EXPECT_EQ(ValueInFlash(line.Flash("b1")), (std::string{char(0xE8), char(0x03), 0, 0}));
    r = RunWriter({"series", "boards", "--db", line.db}, kLimit);
    // The second board failed, so its value 1010 is out for retry. The next value is 1000 + 2 × 10
    // = 1020.
    EXPECT_EQ(r.out,
              "series boards: start 1000, step 10\nnext value: 1020\nout for retry: 1 (1010)\nreserved: 0\n"
              "done: 1\n");
    r = RunWriter({"series", "boards", "--start", "5", "--db", line.db}, kLimit);
    EXPECT_EQ(r.status, 2);
    // Naming an existing series with a different start is refused rather than changing it.
    EXPECT_EQ(r.err, "h8sxwriter: the series boards exists already, with start 1000 and step 10\n");
}

// --- PostgreSQL ---------------------------------------------------------------

namespace {

const char* PgUri() {
    const char* uri = std::getenv("H8_TEST_PG_URI");
    // An empty H8_TEST_PG_URI counts as unset.
    return uri && *uri ? uri : nullptr;
}

// The process id in the name keeps repeated runs on one server from sharing a series.
std::string UniqueSeries(const std::string& base) { return base + "-" + std::to_string(::getpid()); }

}  // namespace

TEST(ProductionPostgreSQL, ThreeStationsOfGangWritesHandOutExactlyOneToSixty) {
    if (!PgUri()) GTEST_SKIP() << "no PostgreSQL server (H8_TEST_PG_URI)";
    Line line;
    const std::string series = UniqueSeries("line");
    // Three stations of 20 boards each need exactly the values 1 to 60.
    constexpr int kStations = 3, kEach = 20;
    std::atomic<int> attempts{0};
    std::vector<std::string> failures(kStations);
    std::vector<std::thread> stations;
    for (int st = 0; st < kStations; ++st) {
        stations.emplace_back([&, st] {
            int need = kEach;
            for (int run = 0; need > 0 && run < 30; ++run) {
                // Early runs have a faulty board; the last ones none, so that
                // every value a fault returned is handed out again.
                const bool fault = need > 4;
                // For example, with need 20 a run has a fault and min(4, 21) = 4 boards, the last
                // one faulty, so 3 are done and need falls to 17. With need 5 a run again has 4
                // boards and leaves need 2, and the last run writes 2 boards with no fault.
                const int boards = std::min(4, need + (fault ? 1 : 0));
                std::vector<std::string> args = {
                    "write",     line.dir.Sub("fw.mot"),    "--serial", "0x400", "--series", series, "--db", PgUri(),
                    "--station", "st" + std::to_string(st), "--json"};
                for (int b = 0; b < boards; ++b)
                    args.push_back(Sim(line.Flash("s" + std::to_string(st) + "b" + std::to_string(b)),
                                       fault && b == boards - 1 ? "error=0x50" : ""));
                RunResult r = RunWriter(args, 60);
                // Every board counts, failed or not, because the log holds one record per attempt.
                attempts += boards;
                for (const JsonValue& s : JsonArray(r.out))
                    if (s.String("outcome") == "done") --need;
                // A timeout replaces this station's message. The need check below then appends to
                // it.
                if (r.timedOut) failures[st] = "a run timed out";
            }
            // At most 30 runs are allowed, so a station that never reaches its 20 is reported
            // instead of looping.
            if (need != 0) failures[st] += " station " + std::to_string(st) + " still needs " + std::to_string(need);
        });
    }
    for (std::thread& t : stations) t.join();
    for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;

    const std::vector<JsonValue> log = Log(PgUri(), series);
    EXPECT_EQ(static_cast<int>(log.size()), attempts.load());
    std::vector<int> passed;
    for (const JsonValue& a : log)
        if (a.String("outcome") == "done") passed.push_back(std::atoi(a.String("value").value_or("").c_str()));
    std::sort(passed.begin(), passed.end());
    std::vector<int> expected(kStations * kEach);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i + 1);
    // After sorting, the done values must equal 1 to 60 in order.
    EXPECT_EQ(passed, expected);  // each once: none on two boards, no gap
}

TEST(ProductionPostgreSQL, AServerStoppedMidRunGetsTheBoardsFromTheJournalOnTheNextRun) {
    if (!PgUri()) GTEST_SKIP() << "no PostgreSQL server (H8_TEST_PG_URI)";
    // The scripts in these two variables stop and start the server. The test cannot run without
    // them.
    const char* stop = std::getenv("H8_TEST_PG_STOP");
    const char* start = std::getenv("H8_TEST_PG_START");
    ASSERT_TRUE(stop && start) << "H8_TEST_PG_STOP and H8_TEST_PG_START";
    Line line;
    const std::string series = UniqueSeries("journal");
    const std::vector<std::string> args = {
        "write", line.dir.Sub("fw.mot"), "--serial", "0x400", "--series", series, "--db", PgUri()};
    RunResult r = RunWriterWhile(
        Concat(args, {Sim(line.Flash("b1"), "program-time=300ms"), Sim(line.Flash("b2"), "program-time=300ms")}),
        kLimit, [&](pid_t) {
            // The server is stopped only once both boards hold a reservation, so their records
            // cannot reach it and must go to the journal.
            EXPECT_TRUE(AwaitReserved(PgUri(), series, 2));
            EXPECT_EQ(std::system(stop), 0);
        });
    // The store being unreachable does not change the exit status: both boards were written.
    EXPECT_EQ(r.status, 0) << r.out << r.err;  // the boards' results stand
    EXPECT_NE(r.out.find("sim1: serial 1, done"), std::string::npos) << r.out;
    // Standard error is expected to hold exactly two lines about the kept records.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("sim1's record (PostgreSQL: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("it is kept in " + line.dir.Sub("data/h8sxwriter/production-journal") + " for the next run"),
              std::string::npos)
        << r.err;

    ASSERT_EQ(std::system(start), 0);
    r = RunWriter(Concat(args, {Sim(line.Flash("b3"))}), kLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    // The next run first delivers the two journal records and only then writes b3.
    EXPECT_NE(r.err.find("delivered 2 records kept in the journal"), std::string::npos) << r.err;
    // b3 gets serial 3, which shows that values 1 and 2 were taken by the journaled boards.
    EXPECT_NE(r.out.find("summary: serial 3,"), std::string::npos) << r.out;
    const std::vector<JsonValue> log = Log(PgUri(), series);
    // There are 3 log records: the two from the journal and b3's.
    ASSERT_EQ(log.size(), 3u);
    const std::optional<SeriesState> s = State(PgUri(), series);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->done, 3);
    EXPECT_EQ(s->reserved, 0);
}
