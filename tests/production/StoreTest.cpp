// SPDX-License-Identifier: GPL-2.0-or-later
// The production store on SQLite, and on PostgreSQL as well when
// H8_TEST_PG_URI names a server (tests/production/pg-test.sh starts one).
#include "production/OpenStore.h"
#include "production/SqlStore.h"
#include "production/SqliteDb.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// An empty value counts as unset, so the PostgreSQL cases are skipped instead of run with an empty
// address.
const char* PgUri() {
    const char* uri = std::getenv("H8_TEST_PG_URI");
    return uri && *uri ? uri : nullptr;
}

// A series name of this test alone: a PostgreSQL server is shared by every
// test and every run.
std::string Unique(const std::string& base) {
    // The counter n only grows within one process, so the process id and the current second are
    // added to keep names apart across runs and across concurrent runs that share one PostgreSQL
    // server, e.g. "fw-4242-1-<seconds>".
    static int n = 0;
    return base + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + "-" + std::to_string(::time(nullptr));
}

// Only station, port, file, version and a fixed time are filled in; callers set series, value and
// outcome. The fixed time falls before the since bound that the log test filters by, so such
// records are left out by that filter.
AttemptRecord Attempt(const std::string& outcome) {
    AttemptRecord r;
    r.timeUtc = "2026-12-13T01:00:00Z";
    r.station = "st1";
    r.port = "sim1";
    r.file = "fw.mot";
    r.outcome = outcome;
    r.version = "0.1.0";
    return r;
}

const Holder kHolder{"st1", "100:200"};
// Given to Reserve as the formatter of a reserved number; it gives plain decimal text, e.g. 42
// becomes "42".
const auto kText = [](int64_t v) { return std::to_string(v); };
const std::vector<std::string> kThree{"a", "b", "c"};

// A false parameter runs against an SQLite file in a fresh temporary directory, and true against
// the server named by H8_TEST_PG_URI; both are instantiated below.
class StoreTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The skip comes before Open, so no connection is tried when no server is configured.
        if (GetParam() && !PgUri()) GTEST_SKIP() << "no PostgreSQL server (H8_TEST_PG_URI)";
        store_ = Open();
        ASSERT_TRUE(store_) << error_;
    }
    // Each call opens a new store on the same place; the forked writers use it to get a store of
    // their own instead of the parent's store_.
    std::unique_ptr<ProductionStore> Open() {
        StorePlace place;
        place.postgres = GetParam();
        place.where = GetParam() ? PgUri() : dir_.Sub("db/production.db");
        return OpenStore(place, &error_);
    }
    // The number of placeholder strings ("p" each) decides how many values are asked for. A
    // failure is only an EXPECT and returns an empty vector, so the caller's comparison fails as
    // well.
    std::vector<int64_t> Reserve(const std::string& series, size_t n, const Holder& holder = kHolder) {
        std::vector<int64_t> values;
        EXPECT_TRUE(store_->Reserve(series, holder, std::vector<std::string>(n, "p"), kText, &values, &error_))
            << error_;
        return values;
    }
    // A false done logs outcome "target-failed", and the tests expect that value to become
    // available again; true logs "done".
    void Finish(const std::string& series, int64_t v, bool done, const Holder& holder = kHolder) {
        AttemptRecord r = Attempt(done ? "done" : "target-failed");
        r.series = series;
        r.value = std::to_string(v);
        EXPECT_TRUE(store_->Finish(series, v, holder, done, r, &error_)) << error_;
    }
    // The tests read index 0 as the first record written to the series.
    std::vector<AttemptRecord> Log(const std::string& series) {
        std::vector<AttemptRecord> out;
        LogFilter f;
        f.series = series;
        EXPECT_TRUE(store_->Log(f, &out, &error_)) << error_;
        return out;
    }

    TempDir dir_;
    std::string error_;
    std::unique_ptr<ProductionStore> store_;
};

// Trace: 1..4 are reserved; 1 is done; 4 and then 2 fail, so returned is {2, 4}; 3 is still held
// (reserved 1); done is 1; next is 5.
TEST_P(StoreTest, FailedValuesComeBackLowestFirstBeforeNewOnes) {
    const std::string s = Unique("fw");
    ASSERT_TRUE(store_->UseCounter(s, &error_)) << error_;
    ASSERT_TRUE(store_->UseCounter(s, &error_)) << error_;  // a second use keeps it
    EXPECT_EQ(Reserve(s, 4), (std::vector<int64_t>{1, 2, 3, 4}));
    Finish(s, 1, true);
    Finish(s, 4, false);
    Finish(s, 2, false);
    std::optional<SeriesState> state;
    ASSERT_TRUE(store_->GetSeries(s, &state, &error_));
    ASSERT_TRUE(state);
    // Returned values are listed lowest first even though 4 failed before 2.
    EXPECT_EQ(state->returned, (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(state->reserved, 1);
    EXPECT_EQ(state->done, 1);
    EXPECT_EQ(state->next, 5);

    // The two returned values come back first, and only then a new one, 5.
    EXPECT_EQ(Reserve(s, 3), (std::vector<int64_t>{2, 4, 5}));
    // A done value is not handed out again, even after a failed retry of another.
    Finish(s, 2, true);
    // 2 is now done and 4 has failed again, so the single value asked for is 4 and never 2.
    Finish(s, 4, false);
    EXPECT_EQ(Reserve(s, 1), (std::vector<int64_t>{4}));
    // Five Finish calls (1, 4, 2, 2, 4) give five log records.
    EXPECT_EQ(Log(s).size(), 5u);
}

// A counter created with start 1000 and step 10 hands out 1000 and 1010. A name keeps the kind it
// was first used with: a counter refuses UseList, and a list refuses UseCounter and a different
// digest.
TEST_P(StoreTest, CountersStartAndStepAsCreatedAndNamesKeepTheirKind) {
    const std::string s = Unique("board");
    ASSERT_TRUE(store_->CreateSeries(s, 1000, 10, &error_)) << error_;
    // A second CreateSeries is refused even with other start and step values.
    EXPECT_FALSE(store_->CreateSeries(s, 1, 1, &error_));
    EXPECT_NE(error_.find("exists already"), std::string::npos) << error_;
    EXPECT_EQ(Reserve(s, 2), (std::vector<int64_t>{1000, 1010}));
    EXPECT_FALSE(store_->UseList(s, 3, "digest", &error_));

    const std::string list = Unique("macs");
    ASSERT_TRUE(store_->UseList(list, 3, "d1", &error_)) << error_;
    EXPECT_FALSE(store_->UseCounter(list, &error_));
    // The same length 3 with another digest is refused as another list.
    EXPECT_FALSE(store_->UseList(list, 3, "d2", &error_));
    EXPECT_NE(error_.find("another list"), std::string::npos) << error_;

    std::optional<SeriesState> none;
    // An unknown series is not an error: the call succeeds and leaves the optional empty.
    ASSERT_TRUE(store_->GetSeries(Unique("nothing"), &none, &error_));
    EXPECT_FALSE(none);
}

// A list of 3 with 1 and 2 reserved has one value left. Asking for 2 fails outright, with nothing
// handed out; after 1 fails and comes back, 2 can be had again (1 and 3).
TEST_P(StoreTest, AListTooShortRefusesTheWholeReservation) {
    const std::string s = Unique("macs");
    ASSERT_TRUE(store_->UseList(s, 3, "d", &error_));
    EXPECT_EQ(Reserve(s, 2), (std::vector<int64_t>{1, 2}));
    std::vector<int64_t> values;
    // The error counts what was wanted against what is left: 3 entries minus 2 held gives 1.
    EXPECT_FALSE(store_->Reserve(s, kHolder, {"a", "b"}, kText, &values, &error_));
    EXPECT_NE(error_.find("used up: 2 values wanted, 1 left"), std::string::npos) << error_;
    Finish(s, 1, false);
    EXPECT_EQ(Reserve(s, 2), (std::vector<int64_t>{1, 3}));  // the returned one counts
}

// Four forked writers each reserve and finish 15 values, so 60 in all, through stores of their
// own. The parent then checks that no value was logged twice, and that done is 60 and next is 61.
TEST_P(StoreTest, WritersInManyProcessesNeverShareAValue) {
    const std::string s = Unique("par");
    ASSERT_TRUE(store_->UseCounter(s, &error_));
    constexpr int kWriters = 4, kEach = 15;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        // The fork comes after UseCounter, so the series already exists when the children race.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string error;
            auto store = Open();
            bool ok = store != nullptr;
            // The tag carries the child's own process id, so each writer is a separate holder.
            const Holder holder{"st1", std::to_string(::getpid()) + ":1"};
            for (int i = 0; ok && i < kEach; ++i) {
                std::vector<int64_t> v;
                ok = store->Reserve(s, holder, {"p"}, kText, &v, &error);
                AttemptRecord r = Attempt("done");
                r.series = s;
                r.value = ok ? std::to_string(v[0]) : "";
                // The && keeps v[0] from being read after a failed Reserve.
                ok = ok && store->Finish(s, v[0], holder, true, r, &error);
            }
            // _exit skips atexit handlers and static destructors, so the child's copy of the test
            // framework does not report or clean up; only the exit code tells the parent the
            // result.
            if (!ok) std::fprintf(stderr, "writer: %s\n", error.c_str());
            ::_exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        // A child that failed, or that did not exit normally, fails the EXPECT below.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> values;
    // insert's second member is false when the value is already in the set, i.e. handed out twice.
    for (const AttemptRecord& r : Log(s)) EXPECT_TRUE(values.insert(r.value).second) << "twice: " << r.value;
    EXPECT_EQ(values.size(), size_t{kWriters * kEach});
    std::optional<SeriesState> state;
    ASSERT_TRUE(store_->GetSeries(s, &state, &error_));
    EXPECT_EQ(state->done, kWriters * kEach);
    // 60 values taken from 1 with none failed leaves next at 61.
    EXPECT_EQ(state->next, kWriters * kEach + 1);
}

// The dead holder has 1..3, a live holder has 4, and another station has 5. Reclaim for station
// st1 takes back only the dead holder's values, but keeps 2, the value paired with the series in
// the list passed in.
TEST_P(StoreTest, ReservationsOfEndedWritersAreTakenBackOnTheirStationOnly) {
    const std::string s = Unique("dead");
    ASSERT_TRUE(store_->UseCounter(s, &error_));
    const Holder dead{"st1", "4711:99"}, alive{"st1", "4712:99"}, elsewhere{"st2", "4713:99"};
    Reserve(s, 3, dead);       // 1, 2, 3
    Reserve(s, 1, alive);      // 4
    Reserve(s, 1, elsewhere);  // 5
    AttemptRecord base = Attempt("");
    base.station = "st1";
    std::vector<ReclaimedValue> taken;
    // 4713 is also reported dead, so that only the station check keeps value 5.
    const auto isAlive = [](const std::string& tag) { return tag != "4711:99" && tag != "4713:99"; };
    ASSERT_TRUE(store_->Reclaim(base, isAlive, {{s, 2}}, &taken, &error_)) << error_;
    std::vector<int64_t> back;
    // Values of other series are skipped; a shared server may hold other tests' series on st1.
    for (const ReclaimedValue& v : taken)
        if (v.series == s) back.push_back(v.value);
    EXPECT_EQ(back, (std::vector<int64_t>{1, 3}));  // 2 is kept (journalled), 4 is alive, 5 another station's

    const std::vector<AttemptRecord> log = Log(s);
    // One "crashed" record for each value taken back, 1 and 3.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].outcome, "crashed");
    EXPECT_EQ(log[0].value, "1");
    // The message names the number that leads the dead holder's tag "4711:99".
    EXPECT_NE(log[0].message.find("process 4711"), std::string::npos) << log[0].message;

    // A second run finds nothing more to take back.
    ASSERT_TRUE(store_->Reclaim(base, isAlive, {{s, 2}}, &taken, &error_));
    // The check only looks at this series; other series on the same server may still appear.
    EXPECT_TRUE(std::none_of(taken.begin(), taken.end(), [&](const ReclaimedValue& v) { return v.series == s; }));
    // The journalled outcome arrives later: its value is the dead writer's still.
    Finish(s, 2, true, dead);
    // 2 is now done; 1 and 3 were taken back and come first; 4 and 5 are still held, so the next
    // new value is 6.
    EXPECT_EQ(Reserve(s, 3), (std::vector<int64_t>{1, 3, 6}));
}

// Every field of a record must read back unchanged, and the since filter must keep only the later
// of two records.
TEST_P(StoreTest, TheLogKeepsEveryFieldAndFiltersBySeriesAndTime) {
    const std::string s = Unique("log");
    AttemptRecord r = Attempt("verify-failed");
    r.series = s;
    r.value = "00:1B";
    r.converter = "FT123";
    // 64 characters, the length of a SHA-256 digest in hex.
    r.imageSha256 = std::string(64, 'a');
    r.stage = 15;
    r.verifyMode = "read";
    r.verifyResult = "failed";
    r.blocksSent = 33;
    r.blocksSkipped = 2;
    r.bitRate = 115200;
    r.elapsedSeconds = 3.25;
    r.message = "verify failed at 0x1000";
    ASSERT_TRUE(store_->Record(r, &error_)) << error_;
    AttemptRecord later = Attempt("done");
    later.series = s;
    later.timeUtc = "2026-12-14T08:00:00Z";
    ASSERT_TRUE(store_->Record(later, &error_));

    const std::vector<AttemptRecord> log = Log(s);
    ASSERT_EQ(log.size(), 2u);
    const AttemptRecord& g = log[0];
    EXPECT_EQ(g.timeUtc, r.timeUtc);
    EXPECT_EQ(g.value, r.value);
    EXPECT_EQ(g.converter, r.converter);
    EXPECT_EQ(g.imageSha256, r.imageSha256);
    EXPECT_EQ(g.stage, r.stage);
    EXPECT_EQ(g.verifyMode, "read");
    EXPECT_EQ(g.verifyResult, "failed");
    EXPECT_EQ(g.blocksSent, 33u);
    EXPECT_EQ(g.blocksSkipped, 2u);
    EXPECT_EQ(g.bitRate, 115200u);
    EXPECT_DOUBLE_EQ(g.elapsedSeconds, 3.25);
    EXPECT_EQ(g.message, r.message);
    // stage is optional; a record that never set it reads back empty.
    EXPECT_FALSE(log[1].stage);

    LogFilter f;
    f.series = s;
    // The first record (12-13) falls before this bound and the later one (12-14 08:00) after it,
    // so one record is left.
    f.since = "2026-12-14T00:00:00Z";
    std::vector<AttemptRecord> since;
    ASSERT_TRUE(store_->Log(f, &since, &error_));
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(since[0].outcome, "done");
}

// The name generator turns the bool parameter into readable test names.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PostgreSQL" : "SQLite";
                         });

// A database marked with a newer schema version is refused with the exact message. A file that is
// not SQLite is refused as "not a database".
TEST(SqliteStore, ADatabaseOfANewerSchemaOrNoneIsRefused) {
    TempDir dir;
    std::string error;
    const std::string path = dir.Sub("p.db");
    {
        // OpenSqlStore on a new file creates the schema, so h8_meta exists for the raw update
        // below. The block closes both handles before OpenStore reopens the file.
        auto db = OpenSqliteDb(path, &error);
        ASSERT_TRUE(OpenSqlStore(std::move(db), &error)) << error;
        auto raw = OpenSqliteDb(path, &error);
        ASSERT_TRUE(raw->Run("UPDATE h8_meta SET value = '7' WHERE key = 'schema_version'", {}, nullptr, &error));
    }
    // The fields are in declaration order: postgres, then the place.
    StorePlace place{false, path};
    EXPECT_FALSE(OpenStore(place, &error));
    EXPECT_EQ(error, "the production database " + path +
                         " cannot be used: the database's schema is version 7; this program knows 1");

    // 4096 bytes of 'x' carry no SQLite header.
    dir.Write("junk.db", std::string(4096, 'x'));
    EXPECT_FALSE(OpenStore(StorePlace{false, dir.Sub("junk.db")}, &error));
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
}

}  // namespace
