// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/ProductionRun.h"

#include "production/Journal.h"
#include "production/OpenStore.h"
#include "production/ProcessTag.h"
#include "production/SerialList.h"
#include "production/Sha256.h"
#include "production/UtcTime.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Start, called by OpenProductionRun, must run before the first Reserve. Reserve fills values_ in
// the order of the ports, and Finish takes a board's value by that same index.
class Run : public ProductionRun {
public:
    Run(const ProductionSetup& setup, StorePlace place, std::unique_ptr<ProductionStore> store,
        std::vector<SerialListValue> list)
        : setup_(setup), place_(std::move(place)), store_(std::move(store)), list_(std::move(list)) {
        // With no station given, the host name names the station.
        holder_.station = setup_.station.empty() ? HostName() : setup_.station;
        holder_.process = OwnProcessTag();
    }

    const std::string& Station() const override { return holder_.station; }
    // A run has values when it writes a serial or reads a list; otherwise Reserve gives no patches
    // and Finish stores records only.
    bool Valued() const { return setup_.serial || !setup_.listPath.empty(); }

    bool Reserve(const std::vector<std::string>& ports, std::vector<SerialPatch>* patches,
                 std::string* error) override {
        patches->clear();
        values_.clear();
        if (!Valued()) return true;
        std::vector<int64_t> values;
        // The store gets the display text of each value: the list entry's text, or the number
        // itself for a counter.
        const auto textOf = [&](int64_t v) { return ValueText(v); };
        if (!store_->Reserve(setup_.series, holder_, ports, textOf, &values, error)) return false;
        for (int64_t v : values) {
            SerialPatch patch;
            patch.address = setup_.place.address;
            patch.text = ValueText(v);
            // With a list the value is a 1-based index into it: value 1 writes list_[0]; without
            // one, the number itself is encoded.
            const bool ok =
                list_.empty()
                    ? EncodeSerial(static_cast<uint64_t>(v), setup_.place.format, &patch.bytes, error)
                    : ListValueBytes(list_[static_cast<size_t>(v - 1)].bytes, setup_.place.format, &patch.bytes, error);
            // Releases every value reserved by this call, so none stays held for a board that will
            // not be written; the release's own error is ignored so the encoding's reason is the
            // one reported.
            if (!ok) {
                std::string ignored;
                store_->Release(setup_.series, values, holder_, &ignored);
                *error = "--serial: " + *error;
                return false;
            }
            patches->push_back(std::move(patch));
        }
        // Set only on success; after a failure values_ stays empty, so Finish stores plain
        // records.
        values_ = values;
        return true;
    }

    void Finish(size_t index, bool done, AttemptRecord record, std::string* note) override {
        note->clear();
        record.station = holder_.station;
        JournalEntry entry;
        entry.db = place_.Shown();
        entry.process = holder_.process;
        entry.done = done;
        // An index past the reserved values gives a record without a value.
        const bool valued = Valued() && index < values_.size();
        if (valued) {
            record.series = setup_.series;
            record.value = ValueText(values_[index]);
            entry.series = setup_.series;
            entry.value = values_[index];
        }
        entry.record = record;
        // Once the database has failed, the run's other boards go to the
        // journal at once: a server that is gone may make every attempt wait
        // for the connection's time-out, and the gang's other boards with it.
        std::string error;
        // Only the first failure in a run is tried against the store; it is remembered in failed_.
        if (failed_.empty()) {
            const bool stored = valued ? store_->Finish(setup_.series, values_[index], holder_, done, record, &error)
                                       : store_->Record(record, &error);
            if (stored) return;
            failed_ = error;
        } else {
            error = failed_ + "; not tried again in this run";
        }
        std::string journalError;
        const std::string board = record.port.empty() ? "the board" : record.port;
        // When even the journal fails, the note carries the entry's full line, so the record can
        // still be recovered from the output.
        if (AppendJournal(JournalPath(), entry, &journalError))
            *note = "the database did not take " + board + "'s record (" + error + "); it is kept in " + JournalPath() +
                    " for the next run";
        else
            *note = "the database did not take " + board + "'s record (" + error + ") and the journal neither (" +
                    journalError + "): " + JournalLine(entry);
    }

    // Delivers this database's journal entries, lets the store take back values held by ended
    // writers, then registers the counter or the list for the series.
    bool Start(std::vector<std::string>* notes, std::string* error) {
        int delivered = 0;
        const auto deliver = [&](const JournalEntry& e, std::string* why) {
            if (e.series.empty()) return store_->Record(e.record, why);
            // The holder is rebuilt from the entry's own station and process, not this run's, so
            // it is the holder of the original reservation.
            return store_->Finish(e.series, e.value, Holder{e.record.station, e.process}, e.done, e.record, why);
        };
        std::vector<ReclaimedValue> taken;
        const auto reclaim = [&](const std::vector<ValueKey>& pending, std::string* why) {
            AttemptRecord base;
            base.timeUtc = UtcNow();
            base.station = holder_.station;
            base.version = version_;
            // ProcessTagAlive decides whether a reservation's writer still runs; the pending
            // values are passed so the store gets the values still in the journal.
            return store_->Reclaim(base, ProcessTagAlive, pending, &taken, why);
        };
        if (!DeliverJournal(JournalPath(), place_.Shown(), deliver, reclaim, &delivered, error)) {
            *error = "the production database " + place_.Shown() + ": " + *error;
            return false;
        }
        if (delivered > 0)
            notes->push_back("delivered " + std::to_string(delivered) + (delivered == 1 ? " record" : " records") +
                             " kept in the journal " + JournalPath() + " to " + place_.Shown());
        for (const ReclaimedValue& v : taken)
            notes->push_back("took back value " + v.valueText + " of series " + v.series + " (" + v.port +
                             "), reserved by a writer that ended without finishing (process " +
                             v.process.substr(0, v.process.find(':')) + ")");
        if (!Valued()) return true;
        if (list_.empty()) return store_->UseCounter(setup_.series, error);
        std::string all;
        for (const SerialListValue& v : list_) all += v.text + "\n";
        // The list is identified by its length and the SHA-256 of every text followed by a line
        // end.
        return store_->UseList(setup_.series, static_cast<int64_t>(list_.size()),
                               Sha256Hex(reinterpret_cast<const uint8_t*>(all.data()), all.size()), error);
    }

    std::string version_;

private:
    // A value outside the list shows as "#" and its number, e.g. 7 in a list of 5 gives "#7".
    std::string ValueText(int64_t v) const {
        if (list_.empty()) return std::to_string(v);
        return v >= 1 && static_cast<size_t>(v) <= list_.size() ? list_[static_cast<size_t>(v - 1)].text
                                                                : "#" + std::to_string(v);
    }

    ProductionSetup setup_;
    StorePlace place_;
    std::unique_ptr<ProductionStore> store_;
    std::vector<SerialListValue> list_;
    Holder holder_;
    std::vector<int64_t> values_;
    // Empty while the database works; from the first failure on, Finish goes straight to the
    // journal.
    std::string failed_;  // why the database failed in this run, once it has
};

// Read in binary mode so the bytes reach ParseSerialList unchanged.
bool ReadList(const std::string& path, std::vector<SerialListValue>* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "--serial-list " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseSerialList(content, path, out, error);
}

}  // namespace

// The buffer starts zeroed and gethostname may fill only all but its last byte, so the name always
// ends in a zero; a failure or an empty name gives "localhost".
std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

std::unique_ptr<ProductionRun> OpenProductionRun(const ProductionSetup& setup, std::vector<std::string>* notes,
                                                 std::string* error) {
    std::vector<SerialListValue> list;
    if (!setup.listPath.empty() && !ReadList(setup.listPath, &list, error)) return nullptr;
    if (setup.serial) {
        // The first list value is encoded before the store is opened, so a list that does not fit
        // the format fails before any database access.
        std::vector<uint8_t> bytes(setup.place.format.Bytes());
        if (!list.empty() && !ListValueBytes(list.front().bytes, setup.place.format, &bytes, error)) return nullptr;
        if (!CheckPatchPlace(setup.place.address, bytes.size(), error)) return nullptr;
    } else if (!list.empty()) {
        *error = "--serial-list needs --serial ADDR: where the values go";
        return nullptr;
    }
    const StorePlace place = StorePlaceOf(setup.db);
    std::unique_ptr<ProductionStore> store = OpenStore(place, error);
    if (!store) return nullptr;
    auto run = std::make_unique<Run>(setup, place, std::move(store), std::move(list));
    // Set before Start, since the records that reclaim writes carry version_.
    run->version_ = H8SXWRITER_VERSION;
    // On failure the run and its store are destroyed here, and *error already names the database.
    if (!run->Start(notes, error)) return nullptr;
    return run;
}
