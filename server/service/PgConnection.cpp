/*
 * Wraps libpq so that results free themselves and failures surface as PgError. Run prepares a
 * statement the first time it sees its text, then executes it with text parameters and returns the
 * rows as a PgRows that owns the result; Exec sends plain SQL and discards its result. Both pass
 * through Checked, which either hands the result back or frees it and throws.
 */
#include "server/service/PgConnection.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <libpq-fe.h>

namespace velunora::server {
namespace {

[[noreturn]] void Fail(pg_conn* conn, const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // The null check matters because a std::string can't be built from a null pointer; libpq gives
    // no SQLSTATE for errors raised on the client side.
    throw PgError(state != nullptr ? state : "", "postgresql: " + message);
}

PGresult* Checked(pg_conn* conn, PGresult* result) {
    ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    try {
        Fail(conn, result);
    } catch (...) {
        // The error already holds copies of the state and message, so the result can be freed
        // before rethrowing. PQclear accepts null.
        PQclear(result);
        throw;
    }
}

}  // namespace

PgParams& PgParams::Add(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    return Add(std::string_view(text));
}

PgRows::PgRows(pg_result* result) : result(result) {}

PgRows::~PgRows() {
    if (result != nullptr) PQclear(result);
}

PgRows::PgRows(PgRows&& other) noexcept : result(other.result) {
    // Leaves the source empty so that its destructor doesn't free the result a second time.
    other.result = nullptr;
}

int PgRows::Count() const {
    return PQntuples(result);
}

int PgRows::Columns() const {
    return PQnfields(result);
}

int PgRows::Changed() const {
    const char* text = PQcmdTuples(result);
    // libpq returns an empty string for commands that have no row count.
    return text[0] == '\0' ? 0 : std::atoi(text);
}

bool PgRows::IsNull(int row, int column) const {
    return PQgetisnull(result, row, column) != 0;
}

std::string PgRows::Text(int row, int column) const {
    // SQL NULL also reads as an empty string; IsNull tells the two apart.
    return std::string(PQgetvalue(result, row, column),
                       static_cast<std::size_t>(PQgetlength(result, row, column)));
}

std::int64_t PgRows::Int64(int row, int column) const {
    const char* text = PQgetvalue(result, row, column);
    std::int64_t value = 0;
    // Text that doesn't start with a number, including NULL's empty text, leaves the 0 set above.
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

double PgRows::Double(int row, int column) const {
    return std::strtod(PQgetvalue(result, row, column), nullptr);
}

PgConnection::PgConnection(const std::string& dsn) : conn(PQconnectdb(dsn.c_str())) {
    if (conn == nullptr) throw PgError("", "postgresql: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        // libpq returns an object even for a failed connection. The destructor doesn't run when
        // the constructor throws, so it is released here, after its message has been copied.
        PQfinish(conn);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        throw PgError("08001", "postgresql: cannot connect: " + message);
    }
    // Notices (such as "relation already exists, skipping") are not for the server's log.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(conn);
}

bool PgConnection::IsHealthy() const {
    return PQstatus(conn) == CONNECTION_OK;
}

void PgConnection::Exec(std::string_view sql) {
    PQclear(Checked(conn, PQexec(conn, std::string(sql).c_str())));
}

PgRows PgConnection::Run(std::string_view sql, const PgParams& params) {
    std::string text(sql);
    auto it = prepared.find(text);
    if (it == prepared.end()) {
        // Names run s1, s2 and so on with the size of the map, which stays unique because entries
        // are not removed. The text is stored only after the prepare succeeds, so a failed one is
        // prepared again next time.
        std::string name = "s" + std::to_string(prepared.size() + 1);
        PQclear(Checked(conn, PQprepare(conn, name.c_str(), text.c_str(), 0, nullptr)));
        it = prepared.emplace(std::move(text), std::move(name)).first;
    }
    // These pointers borrow from params, which outlives the call. The null length and format
    // arrays below tell libpq that the values are null-terminated text.
    std::vector<const char*> values;
    for (const auto& v : params.Values())
        values.push_back(v.c_str());
    return PgRows(Checked(conn, PQexecPrepared(conn, it->second.c_str(), static_cast<int>(values.size()),
                                               values.data(), nullptr, nullptr, 0)));
}

}  // namespace velunora::server
