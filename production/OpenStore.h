// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the production store at a place (production/StorePlace.h): the
// SQLite file or the PostgreSQL server, its schema created on first use.
//
// Contract
// - nullptr with a one-line *error when the database cannot be opened, is
//   not one of ours, or (in a build without the database backends) at all:
//   then *error says that this build has no production database.
// - DatabaseBuilt() tells whether this build has the backends.
#pragma once

#include "production/ProductionStore.h"
#include "production/StorePlace.h"

#include <memory>

bool DatabaseBuilt();
std::unique_ptr<ProductionStore> OpenStore(const StorePlace& place, std::string* error);
