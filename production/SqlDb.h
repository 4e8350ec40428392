// SPDX-License-Identifier: GPL-2.0-or-later
// The little the production store needs of an SQL database, so that one
// store (production/SqlStore.h) runs on SQLite and on PostgreSQL alike.
//
// Contract
// - Run executes one statement with `?` placeholders bound, in order, to
//   `params` (nullopt binds NULL), and returns its rows as texts (nullopt
//   for NULL). False with a one-line *error when it failed.
// - The dialect functions give the few texts that differ between the two.
#pragma once

#include <optional>
#include <string>
#include <vector>

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

class SqlDb {
public:
    virtual ~SqlDb() = default;

    virtual bool Run(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
                     std::string* error) = 0;

    // The statement that opens a transaction which will write.
    virtual const char* BeginWrite() const = 0;
    // The column type of a generated row number.
    virtual const char* RowIdType() const = 0;
    // What a SELECT appends to lock the rows it read until the commit.
    virtual const char* LockRows() const = 0;
    // A statement run first in the schema's transaction so that two first
    // uses do not create the tables at once; empty when BeginWrite does.
    virtual const char* SchemaLock() const = 0;
};
