// SPDX-License-Identifier: GPL-2.0-or-later
// Where the production database is: --db, else H8SXWRITER_DB, else the
// SQLite file in the user's data folder; and the journal file beside it.
//
// Contract
// - A place starting with "postgresql://" or "postgres://" is a PostgreSQL
//   server (libpq's URI); anything else is the path of an SQLite file.
// - The default file is $XDG_DATA_HOME/h8sxwriter/production.db when that
//   variable holds an absolute path, else ~/.local/share/h8sxwriter/production.db.
// - The journal, which keeps the records a database could not take, is
//   production-journal in the default file's folder, whatever the database.
// - Shown() masks a password in a URI ("postgresql://line:***@host/db"), for
//   messages and the journal's entries.
#pragma once

#include <string>

struct StorePlace {
    bool postgres = false;
    std::string where;  // the file's path or the URI
    std::string Shown() const;
};

// `option`: the value of --db, or "" when not given.
StorePlace StorePlaceOf(const std::string& option);
std::string DefaultDatabasePath();
std::string JournalPath();
