// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/OpenStore.h"

#include "production/PgDb.h"
#include "production/SqlStore.h"
#include "production/SqliteDb.h"

bool DatabaseBuilt() { return true; }

std::unique_ptr<ProductionStore> OpenStore(const StorePlace& place, std::string* error) {
    // place.postgres chooses the backend; place.where is a URI for PostgreSQL or a path for
    // SQLite.
    std::unique_ptr<SqlDb> db = place.postgres ? OpenPgDb(place.where, error) : OpenSqliteDb(place.where, error);
    std::unique_ptr<ProductionStore> store = db ? OpenSqlStore(std::move(db), error) : nullptr;
    // Either step's message gets the place as prefix, e.g. "the production database X cannot be
    // used: PostgreSQL: ...".
    if (!store) *error = "the production database " + place.Shown() + " cannot be used: " + *error;
    return store;
}
