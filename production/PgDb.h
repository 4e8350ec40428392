// SPDX-License-Identifier: GPL-2.0-or-later
// The production store's PostgreSQL backend (libpq), for a line of stations
// sharing one server.
//
// Contract
// - OpenPgDb connects with a libpq connection URI ("postgresql://user@host/db",
//   "postgresql:///db?host=/run/postgresql"), waiting at most 10 s for the
//   server unless the URI sets connect_timeout.
// - A statement run on a connection the server has dropped tries once to
//   connect again, but only when it opens a transaction; inside one the
//   failure is reported, and the transaction is lost with the connection.
// - Errors are one line: "PostgreSQL: " and the server's or libpq's first line.
#pragma once

#include "production/SqlDb.h"

#include <memory>

std::unique_ptr<SqlDb> OpenPgDb(const std::string& uri, std::string* error);
