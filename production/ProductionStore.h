// SPDX-License-Identifier: GPL-2.0-or-later
// The production database: the series that hand out board values and the
// record of every write attempt, behind one interface with two backends
// (an SQLite file and a PostgreSQL server, production/OpenStore.h).
//
// Contract
// - A series is a counter (values start, start + step, ...) or a list (the
//   ordinals 1..N of a --serial-list file's lines). Each value is in one of
//   three states: reserved (a writer holds it for a board being written),
//   done (a board passed with it; it is never handed out again) or returned
//   (its board failed; it is handed out again before any new value).
// - Reserve hands out one value per board in one transaction: the returned
//   values lowest first, then new ones. Two calls, in any processes or on
//   any stations sharing the database, never hand out the same value. A
//   list that has too few values left refuses the whole reservation.
// - Finish ends one reservation and records its attempt together: the value
//   becomes done or goes back to the series. Record stores an attempt that
//   held no value. Release returns values without an attempt (a value that
//   turned out not to fit its format).
// - Reclaim takes back the reservations of a station whose holder is no
//   longer alive (`alive` is asked for each holder), records an attempt for
//   each ("crashed") and returns what it took back. Values named in `keep`
//   (a journal's, still to be delivered) are left alone.
// - Every call returns false with a one-line *error when the database failed
//   or refused; nothing of a failed call is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One write attempt, as the log shows it.
struct AttemptRecord {
    std::string timeUtc;  // "2026-12-13T01:30:00Z"
    std::string station;
    std::string port;       // the device, or the simulated board's name
    std::string converter;  // the converter's serial number, when known
    std::string file;
    std::string imageSha256;  // of the image before any value was patched in
    std::string series;       // empty: no value was given
    std::string value;        // the value as shown: "17", "00:1B:2C:3D:4E:5F"
    std::string outcome;      // "done", "target-failed", ... (the summary's names)
    std::optional<int> stage;
    std::string verifyMode;    // "", "read" or "sum"
    std::string verifyResult;  // "", "ok" or "failed"
    uint64_t blocksSent = 0, blocksSkipped = 0;
    uint32_t bitRate = 0;
    double elapsedSeconds = 0;
    std::string version;
    std::string message;
};

struct SeriesState {
    std::string name;
    bool list = false;
    int64_t start = 1, step = 1;
    int64_t next = 1;               // the next new value (a list: the next line's ordinal)
    int64_t listLength = 0;         // a list: how many values it has
    std::string listDigest;         // a list: the SHA-256 of its values
    std::vector<int64_t> returned;  // out for retry, lowest first
    int64_t reserved = 0, done = 0;
};

// Who holds a reservation: the station and the writer's process.
struct Holder {
    std::string station;
    std::string process;  // production/ProcessTag.h
};

struct ReclaimedValue {
    std::string series;
    int64_t value = 0;
    std::string valueText;
    std::string process;
    std::string port;
};

struct LogFilter {
    std::string series;  // empty: every series
    std::string since;   // empty: from the start; else records at or after this UTC time text
};

class ProductionStore {
public:
    virtual ~ProductionStore() = default;

    // The state of the series, or nullopt when there is none of that name.
    virtual bool GetSeries(const std::string& name, std::optional<SeriesState>* out, std::string* error) = 0;
    // Creates a counter series; refused when the name is taken.
    virtual bool CreateSeries(const std::string& name, int64_t start, int64_t step, std::string* error) = 0;
    // For a write: the counter series, created with start 1 and step 1 when
    // missing; refused when the name belongs to a list.
    virtual bool UseCounter(const std::string& name, std::string* error) = 0;
    // For a write from a list: the list series, created when missing;
    // refused when the name belongs to a counter or to another list.
    virtual bool UseList(const std::string& name, int64_t length, const std::string& digest, std::string* error) = 0;

    // One value per entry of `ports`; `textOf` gives a value's text.
    virtual bool Reserve(const std::string& series, const Holder& holder, const std::vector<std::string>& ports,
                         const std::function<std::string(int64_t)>& textOf, std::vector<int64_t>* values,
                         std::string* error) = 0;
    virtual bool Finish(const std::string& series, int64_t value, const Holder& holder, bool done,
                        const AttemptRecord& record, std::string* error) = 0;
    virtual bool Release(const std::string& series, const std::vector<int64_t>& values, const Holder& holder,
                         std::string* error) = 0;
    virtual bool Record(const AttemptRecord& record, std::string* error) = 0;
    // `base` gives the records' time, station and version.
    virtual bool Reclaim(const AttemptRecord& base, const std::function<bool(const std::string&)>& alive,
                         const std::vector<std::pair<std::string, int64_t>>& keep, std::vector<ReclaimedValue>* taken,
                         std::string* error) = 0;

    virtual bool Log(const LogFilter& filter, std::vector<AttemptRecord>* out, std::string* error) = 0;
};
