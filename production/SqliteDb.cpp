// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/SqliteDb.h"

#include "production/Folders.h"

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 30000;

class SqliteDb : public SqlDb {
public:
    explicit SqliteDb(sqlite3* db) : db_(db) {}
    ~SqliteDb() override { sqlite3_close_v2(db_); }

    bool Run(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string* error) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return Fail(error);
        for (size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const int rc = params[i] ? sqlite3_bind_text(stmt, at, params[i]->c_str(),
                                                         static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                                     : sqlite3_bind_null(stmt, at);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(stmt);
                return Fail(error);
            }
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows) continue;
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row.push_back(text ? SqlValue(reinterpret_cast<const char*>(text)) : SqlValue());
            }
            rows->push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE || Fail(error);
    }

    const char* BeginWrite() const override { return "BEGIN IMMEDIATE"; }
    const char* RowIdType() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
    const char* LockRows() const override { return ""; }
    const char* SchemaLock() const override { return ""; }

private:
    bool Fail(std::string* error) {
        *error = std::string("SQLite: ") + sqlite3_errmsg(db_);
        return false;
    }

    sqlite3* db_;
};

}  // namespace

std::unique_ptr<SqlDb> OpenSqliteDb(const std::string& path, std::string* error) {
    if (!MakeParentFolders(path, error)) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    auto out = std::make_unique<SqliteDb>(db);
    std::vector<SqlRow> rows;
    if (!out->Run("PRAGMA journal_mode = WAL", {}, &rows, error)) {
        *error = path + ": " + *error;
        return nullptr;
    }
    return out;
}
