// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/SqlStore.h"

#include "production/UtcTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Turn values into bound parameters. NullIfEmpty stores an empty string as NULL, and AsText reads
// NULL back as "", so such fields come back unchanged through Log.
SqlValue Text(const std::string& s) { return s; }
SqlValue Int(int64_t v) { return std::to_string(v); }
SqlValue Real(double v) {
    char buf[32];
    // Elapsed seconds are stored with three decimals, so finer fractions are lost.
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return std::string(buf);
}
SqlValue NullIfEmpty(const std::string& s) { return s.empty() ? SqlValue() : SqlValue(s); }

// NULL reads as 0; the text is parsed in base 10.
int64_t AsInt(const SqlValue& v) { return v ? std::strtoll(v->c_str(), nullptr, 10) : 0; }
std::string AsText(const SqlValue& v) { return v ? *v : std::string(); }

// The order of these 18 columns must match AttemptParams and the row indexes that Log reads.
const char* const kAttemptColumns =
    "time_utc, station, port, converter, file, image_sha256, series, value, outcome, stage, verify_mode, "
    "verify_result, blocks_sent, blocks_skipped, bit_rate, elapsed_s, version, message";

// Optional fields go in as NULL when empty, and stage goes in as NULL when unset.
std::vector<SqlValue> AttemptParams(const AttemptRecord& r) {
    return {Text(r.timeUtc),
            Text(r.station),
            Text(r.port),
            NullIfEmpty(r.converter),
            Text(r.file),
            NullIfEmpty(r.imageSha256),
            NullIfEmpty(r.series),
            NullIfEmpty(r.value),
            Text(r.outcome),
            r.stage ? Int(*r.stage) : SqlValue(),
            NullIfEmpty(r.verifyMode),
            NullIfEmpty(r.verifyResult),
            Int(static_cast<int64_t>(r.blocksSent)),
            Int(static_cast<int64_t>(r.blocksSkipped)),
            Int(r.bitRate),
            Real(r.elapsedSeconds),
            Text(r.version),
            NullIfEmpty(r.message)};
}

// Implements ProductionStore on any SqlDb. Each public call runs in its own write transaction.
// Reserve, Finish, Release and each value of Reclaim first read the series row with a lock, so on
// one series they take turns.
class SqlStore : public ProductionStore {
public:
    explicit SqlStore(std::unique_ptr<SqlDb> db) : db_(std::move(db)) {}

    // Creates the tables and the index inside one transaction, so a failed first open leaves the
    // schema as it was.
    bool Open(std::string* error) {
        return Transaction(error, [&] {
            // Dialects whose BeginWrite already keeps other writers out give an empty SchemaLock,
            // and this statement is skipped.
            if (*db_->SchemaLock() && !Run(db_->SchemaLock(), {}, nullptr, error)) return false;
            const std::string schema[] = {
                "CREATE TABLE IF NOT EXISTS h8_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                "CREATE TABLE IF NOT EXISTS h8_series (name TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                "start_value BIGINT NOT NULL, step BIGINT NOT NULL, next_value BIGINT NOT NULL, "
                "list_length BIGINT, list_sha256 TEXT)",
                "CREATE TABLE IF NOT EXISTS h8_values (series TEXT NOT NULL, value BIGINT NOT NULL, "
                "value_text TEXT NOT NULL, state TEXT NOT NULL, station TEXT, holder TEXT, port TEXT, "
                "since_utc TEXT, PRIMARY KEY (series, value))",
                std::string("CREATE TABLE IF NOT EXISTS h8_attempts (id ") + db_->RowIdType() +
                    ", time_utc TEXT NOT NULL, station TEXT NOT NULL, port TEXT, converter TEXT, file TEXT, "
                    "image_sha256 TEXT, series TEXT, value TEXT, outcome TEXT NOT NULL, stage INTEGER, "
                    "verify_mode TEXT, verify_result TEXT, blocks_sent BIGINT, blocks_skipped BIGINT, "
                    "bit_rate BIGINT, elapsed_s DOUBLE PRECISION, version TEXT, message TEXT)",
                "CREATE INDEX IF NOT EXISTS h8_values_state ON h8_values (series, state, value)",
            };
            // IF NOT EXISTS lets every later open leave the existing tables and their rows as they
            // are.
            for (const std::string& sql : schema)
                if (!Run(sql, {}, nullptr, error)) return false;
            std::vector<SqlRow> rows;
            if (!Run("SELECT value FROM h8_meta WHERE key = 'schema_version'", {}, &rows, error)) return false;
            // A new database is stamped with kSchemaVersion. An older or equal stamp is accepted
            // as it is, and a newer one is refused.
            if (rows.empty())
                return Run("INSERT INTO h8_meta (key, value) VALUES ('schema_version', ?)", {Int(kSchemaVersion)},
                           nullptr, error);
            const int64_t version = AsInt(rows[0][0]);
            if (version > kSchemaVersion) {
                *error = "the database's schema is version " + std::to_string(version) + "; this program knows " +
                         std::to_string(kSchemaVersion);
                return false;
            }
            return true;
        });
    }

    bool GetSeries(const std::string& name, std::optional<SeriesState>* out, std::string* error) override {
        // Unlocked read: the state may change as soon as this returns.
        return Transaction(error, [&] { return ReadSeries(name, out, false, error); });
    }

    bool CreateSeries(const std::string& name, int64_t start, int64_t step, std::string* error) override {
        return Transaction(error, [&] {
            std::optional<SeriesState> s;
            if (!ReadSeries(name, &s, true, error)) return false;
            if (s) {
                *error = "the series " + name + " exists already";
                return false;
            }
            // Plain insert, without ON CONFLICT: a series of that name created by another caller
            // after the check makes the insert fail and is not overwritten.
            return Insert(name, "counter", start, step, 0, "", error);
        });
    }

    bool UseCounter(const std::string& name, std::string* error) override {
        return Transaction(error, [&] {
            std::optional<SeriesState> s;
            // Insert-if-absent, then a locked read, so two first uses at once both end with the
            // one row. s is set because the row exists after the insert. An existing counter keeps
            // its own start and step.
            if (!Insert(name, "counter", 1, 1, 0, "", error, true) || !ReadSeries(name, &s, true, error)) return false;
            if (s->list) {
                *error = "the series " + name + " holds a --serial-list's values, not a counter";
                return false;
            }
            return true;
        });
    }

    bool UseList(const std::string& name, int64_t length, const std::string& digest, std::string* error) override {
        return Transaction(error, [&] {
            std::optional<SeriesState> s;
            // List series also start at ordinal 1 with step 1. The stored length and digest come
            // only from the call that created the row, which is why the digest is compared below.
            if (!Insert(name, "list", 1, 1, length, digest, error, true) || !ReadSeries(name, &s, true, error))
                return false;
            if (!s->list) {
                *error = "the series " + name + " is a counter, not a --serial-list's";
                return false;
            }
            if (s->listDigest != digest) {
                *error = "the series " + name + " was started with another list (give the series another name)";
                return false;
            }
            return true;
        });
    }

    bool Reserve(const std::string& series, const Holder& holder, const std::vector<std::string>& ports,
                 const std::function<std::string(int64_t)>& textOf, std::vector<int64_t>* values,
                 std::string* error) override {
        std::vector<int64_t> got;
        const bool ok = Transaction(error, [&] {
            got.clear();
            std::optional<SeriesState> s;
            if (!ReadSeries(series, &s, true, error)) return false;
            if (!s) {
                *error = "there is no series " + series;
                return false;
            }
            const size_t n = ports.size();
            // Returned values come first, lowest first as ReadSeries orders them, then new values
            // from next_value by step. Example: returned {3, 7}, next 10, step 1 and three ports
            // give 3, 7, 10 and move next_value to 11.
            std::vector<int64_t> pick(s->returned.begin(), s->returned.begin() + std::min(n, s->returned.size()));
            int64_t next = s->next;
            while (pick.size() < n) {
                // A list refuses the whole reservation when its ordinals run out, and the rollback
                // keeps none of the rows.
                if (s->list && next > s->listLength) {
                    *error = "the list of series " + series + " is used up: " + std::to_string(n) +
                             (n == 1 ? " value" : " values") + " wanted, " + std::to_string(pick.size()) + " left";
                    return false;
                }
                pick.push_back(next);
                next += s->step;
            }
            for (size_t i = 0; i < n; ++i) {
                // The first min(n, returned) picks are reused rows. Their update is guarded on
                // state = 'returned', so a row in any other state is left unchanged.
                const bool reused = i < s->returned.size();
                // One parameter order fits both statements: station, holder, port and since first,
                // then series and value. Only an insert gets value_text, so a reused value keeps
                // the text it was first given.
                const std::vector<SqlValue> p = {Text(holder.station), Text(holder.process), Text(ports[i]),
                                                 Text(UtcNow()),       Text(series),         Int(pick[i])};
                const std::string sql =
                    reused ? "UPDATE h8_values SET state = 'reserved', station = ?, holder = ?, port = ?, "
                             "since_utc = ? WHERE series = ? AND value = ? AND state = 'returned'"
                           : "INSERT INTO h8_values (station, holder, port, since_utc, series, value, value_text, "
                             "state) VALUES (?, ?, ?, ?, ?, ?, ?, 'reserved')";
                std::vector<SqlValue> params = p;
                if (!reused) params.push_back(Text(textOf(pick[i])));
                if (!Run(sql, params, nullptr, error)) return false;
            }
            // next_value is written only when new values were taken.
            if (next != s->next &&
                !Run("UPDATE h8_series SET next_value = ? WHERE name = ?", {Int(next), Text(series)}, nullptr, error))
                return false;
            got = pick;
            return true;
        });
        // got is copied out only after the commit, so *values stays untouched on failure.
        if (ok) *values = got;
        return ok;
    }

    bool Finish(const std::string& series, int64_t value, const Holder& holder, bool done, const AttemptRecord& record,
                std::string* error) override {
        return Transaction(error, [&] {
            std::optional<SeriesState> s;
            // Read only to hold the series row's lock; the state it returns is not used.
            if (!ReadSeries(series, &s, true, error)) return false;
            // The reservation is this holder's, or was taken back meanwhile
            // and not handed out again.
            if (!Run(std::string("UPDATE h8_values SET state = '") + (done ? "done" : "returned") +
                         "', holder = NULL, since_utc = ? WHERE series = ? AND value = ? AND "
                         "(holder = ? OR state = 'returned')",
                     {Text(record.timeUtc), Text(series), Int(value), Text(holder.process)}, nullptr, error))
                return false;
            // The attempt is inserted even when no value row matched, for example when the value
            // was taken back and handed out again. The holder test compares the process text
            // alone, not the station.
            return InsertAttempt(record, error);
        });
    }

    bool Release(const std::string& series, const std::vector<int64_t>& values, const Holder& holder,
                 std::string* error) override {
        return Transaction(error, [&] {
            std::optional<SeriesState> s;
            if (!ReadSeries(series, &s, true, error)) return false;
            for (int64_t v : values)
                if (!Run("UPDATE h8_values SET state = 'returned', holder = NULL WHERE series = ? AND value = ? AND "
                         "holder = ?",
                         {Text(series), Int(v), Text(holder.process)}, nullptr, error))
                    return false;
            return true;
        });
    }

    bool Record(const AttemptRecord& record, std::string* error) override {
        // Stores an attempt that held no value.
        return Transaction(error, [&] { return InsertAttempt(record, error); });
    }

    bool Reclaim(const AttemptRecord& base, const std::function<bool(const std::string&)>& alive,
                 const std::vector<std::pair<std::string, int64_t>>& keep, std::vector<ReclaimedValue>* taken,
                 std::string* error) override {
        std::vector<ReclaimedValue> found;
        std::vector<SqlRow> rows;
        // The first transaction only reads this station's reservations. `alive` is asked
        // afterwards, outside any transaction, so its checks hold no lock.
        if (!Transaction(error, [&] {
                return Run(
                    "SELECT series, value, value_text, holder, port FROM h8_values WHERE state = 'reserved' "
                    "AND station = ? ORDER BY series, value",
                    {Text(base.station)}, &rows, error);
            }))
            return false;
        // Values named in keep are skipped entirely; `alive` is not asked about them.
        const std::set<std::pair<std::string, int64_t>> kept(keep.begin(), keep.end());
        std::set<std::string> asked, dead;
        for (const SqlRow& row : rows) {
            ReclaimedValue v{AsText(row[0]), AsInt(row[1]), AsText(row[2]), AsText(row[3]), AsText(row[4])};
            if (kept.count({v.series, v.value})) continue;
            // `alive` is asked once per process however many values it holds. A process found dead
            // marks each of its values for taking back.
            if (asked.insert(v.process).second && !alive(v.process)) dead.insert(v.process);
            if (dead.count(v.process)) found.push_back(v);
        }
        std::vector<ReclaimedValue> done;
        for (const ReclaimedValue& v : found) {
            // Each value gets its own transaction. A failure returns false at once and leaves
            // *taken unwritten.
            const bool ok = Transaction(error, [&] {
                std::optional<SeriesState> s;
                if (!ReadSeries(v.series, &s, true, error)) return false;
                std::vector<SqlRow> changed;
                // The guards on state and holder leave the row alone when a second Reclaim or a
                // Finish got there first. RETURNING tells whether a row changed.
                if (!Run("UPDATE h8_values SET state = 'returned', holder = NULL WHERE series = ? AND value = ? AND "
                         "state = 'reserved' AND holder = ? RETURNING value",
                         {Text(v.series), Int(v.value), Text(v.process)}, &changed, error))
                    return false;
                if (changed.empty()) return true;  // another run took it back first
                AttemptRecord r = base;
                r.port = v.port;
                r.series = v.series;
                r.value = v.valueText;
                r.outcome = "crashed";
                // Only the part of the process text before its first ':' is shown.
                r.message = "the writer (process " + v.process.substr(0, v.process.find(':')) +
                            ") ended without recording this board; its value was taken back";
                if (!InsertAttempt(r, error)) return false;
                done.push_back(v);
                return true;
            });
            if (!ok) return false;
        }
        *taken = done;
        return true;
    }

    bool Log(const LogFilter& filter, std::vector<AttemptRecord>* out, std::string* error) override {
        // WHERE 1 = 1 lets each filter be appended with AND.
        std::string sql = std::string("SELECT ") + kAttemptColumns + " FROM h8_attempts WHERE 1 = 1";
        std::vector<SqlValue> params;
        if (!filter.series.empty()) {
            sql += " AND series = ?";
            params.push_back(Text(filter.series));
        }
        if (!filter.since.empty()) {
            // Compares times as text. This orders them correctly only for UTC texts written in the
            // same fixed-width layout.
            sql += " AND time_utc >= ?";
            params.push_back(Text(filter.since));
        }
        // id rises with each insert, so records come back in the order they were stored.
        sql += " ORDER BY id";
        std::vector<SqlRow> rows;
        if (!Transaction(error, [&] { return Run(sql, params, &rows, error); })) return false;
        out->clear();
        for (const SqlRow& row : rows) {
            AttemptRecord r;
            r.timeUtc = AsText(row[0]);
            r.station = AsText(row[1]);
            r.port = AsText(row[2]);
            r.converter = AsText(row[3]);
            r.file = AsText(row[4]);
            r.imageSha256 = AsText(row[5]);
            r.series = AsText(row[6]);
            r.value = AsText(row[7]);
            r.outcome = AsText(row[8]);
            // A NULL stage leaves it unset, which keeps it apart from stage 0.
            if (row[9]) r.stage = static_cast<int>(AsInt(row[9]));
            r.verifyMode = AsText(row[10]);
            r.verifyResult = AsText(row[11]);
            r.blocksSent = static_cast<uint64_t>(AsInt(row[12]));
            r.blocksSkipped = static_cast<uint64_t>(AsInt(row[13]));
            r.bitRate = static_cast<uint32_t>(AsInt(row[14]));
            r.elapsedSeconds = row[15] ? std::strtod(row[15]->c_str(), nullptr) : 0;
            r.version = AsText(row[16]);
            r.message = AsText(row[17]);
            out->push_back(r);
        }
        return true;
    }

private:
    bool Run(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string* error) {
        return db_->Run(sql, params, rows, error);
    }

    // Runs `body` in one transaction: committed when it returns true, rolled
    // back otherwise.
    template <typename Body>
    bool Transaction(std::string* error, Body body) {
        // The first failing statement's message stays in *error, because the rollback's own error
        // is discarded. A failed COMMIT also leads to the rollback.
        if (!Run(db_->BeginWrite(), {}, nullptr, error)) return false;
        if (body() && Run("COMMIT", {}, nullptr, error)) return true;
        std::string ignored;
        Run("ROLLBACK", {}, nullptr, &ignored);
        return false;
    }

    // Reads a series; with `lock`, its row stays locked until the commit.
    bool ReadSeries(const std::string& name, std::optional<SeriesState>* out, bool lock, std::string* error) {
        std::vector<SqlRow> rows;
        // Only this SELECT of the series row takes the lock; the reads of its values below are
        // plain.
        if (!Run(std::string("SELECT kind, start_value, step, next_value, list_length, list_sha256 FROM h8_series "
                             "WHERE name = ?") +
                     (lock ? db_->LockRows() : ""),
                 {Text(name)}, &rows, error))
            return false;
        if (rows.empty()) {
            out->reset();
            return true;
        }
        SeriesState s;
        s.name = name;
        s.list = AsText(rows[0][0]) == "list";
        s.start = AsInt(rows[0][1]);
        s.step = AsInt(rows[0][2]);
        s.next = AsInt(rows[0][3]);
        s.listLength = AsInt(rows[0][4]);
        s.listDigest = AsText(rows[0][5]);
        rows.clear();
        // Returned values come lowest first, which Reserve relies on when it picks them.
        if (!Run("SELECT value FROM h8_values WHERE series = ? AND state = 'returned' ORDER BY value", {Text(name)},
                 &rows, error))
            return false;
        for (const SqlRow& r : rows) s.returned.push_back(AsInt(r[0]));
        rows.clear();
        if (!Run("SELECT state, COUNT(*) FROM h8_values WHERE series = ? GROUP BY state", {Text(name)}, &rows, error))
            return false;
        // Only reserved and done are counted; returned values are held in `returned` instead.
        for (const SqlRow& r : rows) {
            if (AsText(r[0]) == "reserved") s.reserved = AsInt(r[1]);
            if (AsText(r[0]) == "done") s.done = AsInt(r[1]);
        }
        *out = s;
        return true;
    }

    // A new series; with `unlessTaken` a series of that name already there
    // is left as it is (two first uses at once both succeed).
    bool Insert(const std::string& name, const char* kind, int64_t start, int64_t step, int64_t length,
                const std::string& digest, std::string* error, bool unlessTaken = false) {
        // next_value starts at `start`. A zero length and an empty digest go in as NULL, as they
        // do for a counter.
        return Run(std::string("INSERT INTO h8_series (name, kind, start_value, step, next_value, list_length, "
                               "list_sha256) VALUES (?, ?, ?, ?, ?, ?, ?)") +
                       (unlessTaken ? " ON CONFLICT (name) DO NOTHING" : ""),
                   {Text(name), Text(kind), Int(start), Int(step), Int(start), length ? Int(length) : SqlValue(),
                    NullIfEmpty(digest)},
                   nullptr, error);
    }

    bool InsertAttempt(const AttemptRecord& r, std::string* error) {
        // 18 placeholders, one for each entry of kAttemptColumns.
        return Run(std::string("INSERT INTO h8_attempts (") + kAttemptColumns +
                       ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   AttemptParams(r), nullptr, error);
    }

    // Owned by the store; every query of the store goes through it.
    std::unique_ptr<SqlDb> db_;
};

}  // namespace

std::unique_ptr<ProductionStore> OpenSqlStore(std::unique_ptr<SqlDb> db, std::string* error) {
    auto store = std::make_unique<SqlStore>(std::move(db));
    // Returns nullptr, with Open's *error, when the schema cannot be set up or is newer than this
    // program knows.
    if (!store->Open(error)) return nullptr;
    return store;
}
