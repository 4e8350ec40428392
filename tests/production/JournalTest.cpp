// SPDX-License-Identifier: GPL-2.0-or-later
// The local journal of records a database could not take.
#include "production/Journal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

JournalEntry Entry(const std::string& db, const std::string& series, int64_t value) {
    JournalEntry e;
    e.db = db;
    e.series = series;
    e.value = value;
    e.process = "10:20";
    e.done = value % 2 == 1;
    e.record.timeUtc = "2026-12-13T01:00:00Z";
    e.record.station = "st\t1";
    e.record.port = "sim1";
    e.record.outcome = "done";
    e.record.stage = 13;
    e.record.message = "two\nlines \\ and a tab\t";
    e.record.elapsedSeconds = 1.5;
    return e;
}

TEST(Journal, AnEntryReadsBackWhateverItsTextsHold) {
    const JournalEntry e = Entry("postgresql://line:***@host/db", "fw", 7);
    JournalEntry back;
    const std::string line = JournalLine(e);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    ASSERT_TRUE(ParseJournalLine(line, &back));
    EXPECT_EQ(back.db, e.db);
    EXPECT_EQ(back.value, 7);
    EXPECT_TRUE(back.done);
    EXPECT_EQ(back.record.station, e.record.station);
    EXPECT_EQ(back.record.message, e.record.message);
    EXPECT_EQ(back.record.stage, 13);
    EXPECT_DOUBLE_EQ(back.record.elapsedSeconds, 1.5);
    EXPECT_FALSE(ParseJournalLine("not\tan entry", &back));
}

TEST(Journal, DeliversItsOwnDatabasesEntriesInOrderAndKeepsTheRest) {
    TempDir dir;
    const std::string path = dir.Sub("data/journal");
    std::string error;
    for (const JournalEntry& e :
         {Entry("A", "fw", 1), Entry("B", "fw", 2), Entry("A", "fw", 3), Entry("A", "fw", 4), Entry("A", "", 0)})
        ASSERT_TRUE(AppendJournal(path, e, &error)) << error;

    // The database takes one entry, then fails: the rest stay, and nothing
    // runs afterwards.
    std::vector<int64_t> got;
    int delivered = 0;
    bool after = false;
    const auto afterwards = [&](const std::vector<ValueKey>&, std::string*) { return after = true; };
    EXPECT_FALSE(DeliverJournal(
        path, "A",
        [&](const JournalEntry& e, std::string* why) {
            if (!got.empty()) {
                *why = "server gone";
                return false;
            }
            got.push_back(e.value);
            return true;
        },
        afterwards, &delivered, &error));
    EXPECT_EQ(error, "server gone");
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(after);

    // The next run delivers the rest of A's, and is told none is pending.
    got.clear();
    std::vector<ValueKey> pending{{"x", 1}};
    ASSERT_TRUE(DeliverJournal(
        path, "A",
        [&](const JournalEntry& e, std::string*) {
            got.push_back(e.value);
            return true;
        },
        [&](const std::vector<ValueKey>& p, std::string*) {
            pending = p;
            return true;
        },
        &delivered, &error))
        << error;
    EXPECT_EQ(got, (std::vector<int64_t>{3, 4, 0}));
    EXPECT_EQ(delivered, 3);
    EXPECT_TRUE(pending.empty());
    // B's entry is still there.
    const std::string rest = dir.Read("data/journal");
    JournalEntry b;
    ASSERT_TRUE(ParseJournalLine(rest.substr(0, rest.find('\n')), &b));
    EXPECT_EQ(b.db, "B");
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1);
}

}  // namespace
