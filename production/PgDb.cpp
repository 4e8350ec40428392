// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/PgDb.h"

#include <libpq-fe.h>

namespace {

// A null or empty message gives a fixed text, and a message of several lines keeps only its first,
// so every error stays one line.
std::string FirstLine(const char* text) {
    std::string s = text ? text : "";
    s = s.substr(0, s.find('\n'));
    return s.empty() ? "the server did not answer" : s;
}

// "?" placeholders as "$1", "$2", ... (no statement here holds a "?" in a literal).
std::string Numbered(const std::string& sql) {
    // Counts in order of appearance: "VALUES (?, ?)" becomes "VALUES ($1, $2)".
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

// Owns conn_ and closes it with PQfinish on destruction.
class PgDb : public SqlDb {
public:
    explicit PgDb(PGconn* conn) : conn_(conn) {}
    ~PgDb() override { PQfinish(conn_); }

    bool Run(const std::string& sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string* error) override {
        // Reconnects only when the statement equals BeginWrite, the opening of a transaction; a
        // statement inside a transaction on a lost connection fails instead of continuing on a new
        // session that lacks the transaction.
        if (PQstatus(conn_) != CONNECTION_OK && sql == BeginWrite()) PQreset(conn_);
        std::vector<const char*> values;
        // An empty SqlValue passes a null pointer, which libpq sends as SQL NULL; every parameter
        // is sent as text.
        for (const SqlValue& p : params) values.push_back(p ? p->c_str() : nullptr);
        PGresult* res = PQexecParams(conn_, Numbered(sql).c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            *error = "PostgreSQL: " + FirstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
            // When the result holds no message, FirstLine gives its fixed text, and the
            // connection's message is tried instead.
            if (*error == "PostgreSQL: the server did not answer")
                *error = "PostgreSQL: " + FirstLine(PQerrorMessage(conn_));
            PQclear(res);
            return false;
        }
        if (rows) {
            for (int r = 0; r < PQntuples(res); ++r) {
                SqlRow row;
                for (int c = 0; c < PQnfields(res); ++c)
                    row.push_back(PQgetisnull(res, r, c) ? SqlValue() : SqlValue(PQgetvalue(res, r, c)));
                rows->push_back(std::move(row));
            }
        }
        PQclear(res);
        return true;
    }

    const char* BeginWrite() const override { return "BEGIN"; }
    const char* RowIdType() const override { return "BIGSERIAL PRIMARY KEY"; }
    const char* LockRows() const override { return " FOR UPDATE"; }
    // Any fixed key serves; it only has to be the same for every writer.
    const char* SchemaLock() const override { return "SELECT pg_advisory_xact_lock(8312022)"; }

private:
    PGconn* conn_;
};

}  // namespace

std::unique_ptr<SqlDb> OpenPgDb(const std::string& uri, std::string* error) {
    // The URI is expanded in place of the database name; a connect_timeout
    // in it wins over the one given before it.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"10", uri.c_str(), nullptr};
    // The expand_dbname flag of 1 makes libpq parse the URI given as dbname; its settings come
    // after the default connect_timeout and so override it.
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = "PostgreSQL: " + FirstLine(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    // Its result is ignored; notices below warning level are not sent to this client.
    PGresult* res = PQexec(conn, "SET client_min_messages = warning");
    PQclear(res);
    return std::make_unique<PgDb>(conn);
}
