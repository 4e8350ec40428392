// SPDX-License-Identifier: GPL-2.0-or-later
// The local journal: the records and value outcomes that a database could
// not take after a board was written, kept in a file until a later run
// reaches that database and delivers them.
//
// Contract
// - One entry a line, appended whole under the journal's lock (the file
//   PATH.lock), so writers of several processes never mix their lines. Each entry names the database
//   it belongs to (StorePlace::Shown()); a run delivers only its own
//   database's entries and keeps the others'.
// - DeliverJournal hands the entries to `deliver` in the order written and
//   removes each one delivered (the journal is replaced whole, never left
//   half written); at the first that fails it stops and keeps that one and
//   the rest. `afterwards` runs while the lock is still held,
//   with the (series, value) pairs whose entries stay undelivered, so that
//   nothing taken back meanwhile can be one of them.
// - A line that does not read as an entry is kept and not delivered.
#pragma once

#include "production/ProductionStore.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct JournalEntry {
    std::string db;
    std::string series;  // empty: a record without a value
    int64_t value = 0;
    std::string process;  // the reservation's holder
    bool done = false;
    AttemptRecord record;
};

using ValueKey = std::pair<std::string, int64_t>;

bool AppendJournal(const std::string& path, const JournalEntry& entry, std::string* error);

bool DeliverJournal(const std::string& path, const std::string& db,
                    const std::function<bool(const JournalEntry&, std::string*)>& deliver,
                    const std::function<bool(const std::vector<ValueKey>&, std::string*)>& afterwards, int* delivered,
                    std::string* error);

// The entry as its line (without the line end), and back.
std::string JournalLine(const JournalEntry& entry);
bool ParseJournalLine(const std::string& line, JournalEntry* out);
