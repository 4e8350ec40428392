// SPDX-License-Identifier: GPL-2.0-or-later
// The production store on any SqlDb (production/SqlDb.h): the tables, their
// schema version, and every operation of ProductionStore in SQL.
//
// Contract
// - OpenSqlStore creates the tables on first use and stores the schema
//   version (kSchemaVersion) with them; a database of a newer version is
//   refused ("the database's schema is version 3; this program knows 1").
// - Every operation that writes is one transaction that takes the series'
//   row lock first (on SQLite the transaction's write lock does that), so
//   reservations of any number of writers are serialised by the database.
#pragma once

#include "production/ProductionStore.h"
#include "production/SqlDb.h"

#include <memory>

constexpr int kSchemaVersion = 1;

std::unique_ptr<ProductionStore> OpenSqlStore(std::unique_ptr<SqlDb> db, std::string* error);
