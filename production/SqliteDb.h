// SPDX-License-Identifier: GPL-2.0-or-later
// The production store's SQLite backend: one database file, shared by the
// processes of one station through SQLite's own locking.
//
// Contract
// - OpenSqliteDb opens (and creates, with its folder) the file `path`, in
//   write-ahead-log mode, with a busy timeout of 30 s: a writer that finds
//   the database locked by another waits for it instead of failing.
// - nullptr with a one-line *error when the file cannot be opened or is not
//   an SQLite database.
#pragma once

#include "production/SqlDb.h"

#include <memory>

std::unique_ptr<SqlDb> OpenSqliteDb(const std::string& path, std::string* error);
