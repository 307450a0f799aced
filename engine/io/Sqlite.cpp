/*
 * Wraps SQLite's C handles so that destructors release them and failed calls surface as
 * SqliteError. A Database opens and configures a connection; Prepare hands out Statements that
 * borrow its handle and are bound, stepped, read by column and reset before the next use.
 * Transaction sends its BEGIN, COMMIT and ROLLBACK over the same connection. SQLite keeps only the
 * latest error per connection, so the error paths copy message and code before they clean up.
 */
#include "engine/io/Sqlite.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace engine {

namespace {

// With a connection, message and code come from its latest error, so call this before anything
// else touches db. Without one, rc alone supplies both.
[[noreturn]] void Throw(sqlite3* db, int rc, std::string_view context = {}) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    if (!context.empty()) message = std::string(context) + ": " + message;
    throw SqliteError(code, message);
}

// SQLite copies bound text and blobs (SQLITE_TRANSIENT), so the caller's buffers may go away at once.
int Length(std::size_t size) {
    // SQLite takes lengths as int. An unchecked larger size could turn negative, which SQLite
    // reads as "up to the first zero byte" for text.
    if (size > static_cast<std::size_t>(INT_MAX)) throw SqliteError(SQLITE_TOOBIG, "value too large to bind");
    return static_cast<int>(size);
}

}  // namespace

bool SqliteError::IsConstraint() const {
    // The low byte of an extended code is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xff = 19, SQLITE_CONSTRAINT.
    return (code & 0xff) == SQLITE_CONSTRAINT;
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : db(std::exchange(other.db, nullptr)), stmt(std::exchange(other.stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, self-assignment would finalize the statement and then keep the dead
    // handle.
    if (this != &other) {
        sqlite3_finalize(stmt);
        db = std::exchange(other.db, nullptr);
        stmt = std::exchange(other.stmt, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(stmt);
}

// Only for calls whose success is SQLITE_OK; Step sorts its own codes, as row and done are
// successes there.
void Statement::Check(int rc) const {
    if (rc != SQLITE_OK) Throw(db, rc);
}

int Statement::ParameterIndex(std::string_view name) const {
    std::string key(name);
    // SQLite stores a parameter's name with its prefix, so a bare "id" must be looked up as ":id".
    if (key.empty() || (key[0] != ':' && key[0] != '@' && key[0] != '$')) key.insert(0, ":");
    int index = sqlite3_bind_parameter_index(stmt, key.c_str());
    if (index == 0) throw SqliteError(SQLITE_RANGE, "no parameter named " + key + " in: " + Sql());
    return index;
}

// As with the other binds, a statement that has been stepped must be Reset first, or SQLite
// refuses with SQLITE_MISUSE.
Statement& Statement::BindText(int index, std::string_view value) {
    Check(sqlite3_bind_text(stmt, index, value.data(), Length(value.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindInt64(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt, index, value));
    return *this;
}

Statement& Statement::BindDouble(int index, double value) {
    Check(sqlite3_bind_double(stmt, index, value));
    return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> value) {
    // A zero-length blob is still a blob, not null: bind_zeroblob keeps that distinction.
    if (value.empty()) {
        Check(sqlite3_bind_zeroblob(stmt, index, 0));
    } else {
        Check(sqlite3_bind_blob(stmt, index, value.data(), Length(value.size()), SQLITE_TRANSIENT));
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    Check(sqlite3_bind_null(stmt, index));
    return *this;
}

// The named overloads turn the name into an index and forward, so an unknown name throws before
// any value is bound.
Statement& Statement::BindText(std::string_view name, std::string_view value) {
    return BindText(ParameterIndex(name), value);
}
Statement& Statement::BindInt64(std::string_view name, std::int64_t value) {
    return BindInt64(ParameterIndex(name), value);
}
Statement& Statement::BindDouble(std::string_view name, double value) {
    return BindDouble(ParameterIndex(name), value);
}
Statement& Statement::BindBlob(std::string_view name, std::span<const std::uint8_t> value) {
    return BindBlob(ParameterIndex(name), value);
}
Statement& Statement::BindNull(std::string_view name) {
    return BindNull(ParameterIndex(name));
}

// After an error the statement is already reset and can be bound and run again. After false it is
// not: call Reset before binding new values.
bool Statement::Step() {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement must be reset before it can run again; reset returns the same error, so keep the
    // message taken first.
    std::string message = sqlite3_errmsg(db);
    int code = sqlite3_extended_errcode(db);
    sqlite3_reset(stmt);
    throw SqliteError(code, message);
}

void Statement::Run() {
    while (Step()) {
    }
}

// The return value only repeats the error of the last step, which Step has already thrown, so it
// is dropped.
void Statement::Reset() {
    sqlite3_reset(stmt);
}

// Cleared parameters read as NULL until they are bound again.
void Statement::ClearBindings() {
    sqlite3_clear_bindings(stmt);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt);
}

// SQLite leaves the result for a bad index undefined, so it is refused here: with three columns, 0
// to 2 pass and 3 throws. This does not check that a row is ready; Step must have returned true.
void Statement::CheckColumn(int column) const {
    if (column < 0 || column >= sqlite3_column_count(stmt))
        throw SqliteError(SQLITE_RANGE, "column " + std::to_string(column) + " out of range in: " + Sql());
}

std::string Statement::ColumnName(int column) const {
    CheckColumn(column);
    const char* name = sqlite3_column_name(stmt, column);
    return name != nullptr ? name : "";
}

SqliteType Statement::ColumnType(int column) const {
    CheckColumn(column);
    // The cast relies on SqliteType having the same numbers as SQLite's type codes. Ask for the
    // type before reading the value, since a getter that converts the value makes the type
    // undefined.
    return static_cast<SqliteType>(sqlite3_column_type(stmt, column));
}

bool Statement::IsNull(int column) const {
    return ColumnType(column) == SqliteType::Null;
}

std::string Statement::Text(int column) const {
    CheckColumn(column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (text == nullptr) return {};
    // The byte count must be asked for after the text, because fetching the text may convert the
    // value and change its length. Using the count also keeps zero bytes inside the text.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

std::int64_t Statement::Int64(int column) const {
    CheckColumn(column);
    return sqlite3_column_int64(stmt, column);
}

int Statement::Int(int column) const {
    CheckColumn(column);
    // Values beyond 32 bits lose their upper half: 4294967297 reads as 1. Use Int64 where that can
    // happen.
    return sqlite3_column_int(stmt, column);
}

double Statement::Double(int column) const {
    CheckColumn(column);
    return sqlite3_column_double(stmt, column);
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    CheckColumn(column);
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; IsNull tells them
    // apart.
    if (data == nullptr) return {};
    return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt, column));
}

std::string Statement::Sql() const {
    const char* sql = sqlite3_sql(stmt);
    return sql != nullptr ? sql : "";
}

// ---- Database ----

Database::Database(const std::string& path) : Database(path, Options{}) {}

Database::Database(const std::string& path, const Options& options) : path(path) {
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX drops SQLite's own lock on the connection, which is why only one thread at a time
    // may use it and its statements.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message is copied from
        // it before Close, which must be called here because the destructor does not run when a
        // constructor throws.
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        Close();
        throw SqliteError(rc, "cannot open " + path + ": " + message);
    }
    try {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, options.busyTimeoutMs);
        // The first pragma reads the file header, so "file is not a database" surfaces here.
        if (options.wal && !options.readOnly) {
            Exec("PRAGMA journal_mode=WAL");
        } else {
            // Only reads, so it also works on a read-only connection, and the file keeps the
            // journal mode it has.
            Exec("PRAGMA schema_version");
        }
        Exec(options.fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        if (options.foreignKeys) Exec("PRAGMA foreign_keys=ON");
    } catch (const SqliteError& e) {
        Close();
        throw SqliteError(e.Code(), "cannot open " + path + ": " + e.what());
    }
}

// Statements hold the SQLite handle and not the Database object, so they stay usable when the
// object moves.
Database::Database(Database&& other) noexcept
    : db(std::exchange(other.db, nullptr)), path(std::move(other.path)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        Close();
        db = std::exchange(other.db, nullptr);
        path = std::move(other.path);
    }
    return *this;
}

Database::~Database() {
    Close();
}

void Database::Close() noexcept {
    // close_v2 defers the close until every statement is finalized instead of failing with busy.
    if (db != nullptr) sqlite3_close_v2(db);
    db = nullptr;
}

void Database::Exec(std::string_view sql) {
    // sqlite3_exec needs zero-terminated text, which a string_view does not promise. If a later
    // statement in the text fails, the earlier ones stay in effect unless a transaction surrounds
    // them.
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(db), message);
    }
}

Statement Database::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), Length(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) Throw(db, rc);
    // Text that is empty or holds only comments compiles without error but yields no statement.
    if (stmt == nullptr) throw SqliteError(SQLITE_MISUSE, "no SQL statement in: " + std::string(sql));
    // Takes ownership at once, so the throw below still finalizes stmt.
    Statement statement(db, stmt);
    // SQLite would silently ignore a second statement; only whitespace and comments may follow.
    auto used = static_cast<std::size_t>(tail - sql.data());
    // For "SELECT 1; SELECT 2" the tail starts after the semicolon: 9 of 18 bytes are used and the
    // rest is compiled as a probe. A rest that does not compile is refused as well.
    if (used < sql.size()) {
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, Length(sql.size() - used), &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next != nullptr)
            throw SqliteError(SQLITE_MISUSE, "more than one SQL statement in: " + std::string(sql));
    }
    return statement;
}

std::int64_t Database::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(db);
}

int Database::Changes() const {
    return sqlite3_changes(db);
}

bool Database::CheckIntegrity() {
    Statement check = Prepare("PRAGMA integrity_check");
    // A sound database gives a single row "ok", otherwise the rows describe problems, so the first
    // row decides. Heavy damage can also make Prepare or Step throw instead of returning false.
    return check.Step() && check.Text(0) == "ok";
}

// ---- Transaction ----

Transaction::Transaction(Database& db, Mode mode) : db(db) {
    // SQLite does not nest transactions, so BEGIN throws when one is already open. The destructor
    // then does not run, and the outer transaction is not rolled back from here.
    switch (mode) {
        case Mode::Deferred:
            db.Exec("BEGIN DEFERRED");
            break;
        case Mode::Immediate:
            db.Exec("BEGIN IMMEDIATE");
            break;
        case Mode::Exclusive:
            db.Exec("BEGIN EXCLUSIVE");
            break;
    }
}

Transaction::~Transaction() {
    // The rollback below bypasses Exec because Exec throws, and this destructor may run while
    // another exception is unwinding.
    if (!open) return;
    // A failed rollback (the connection already rolled back on an error) leaves nothing to undo.
    sqlite3_exec(db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    if (!open) throw InvalidOperation("transaction already finished");
    db.Exec("COMMIT");
    // Cleared only after COMMIT succeeds: if it fails, for example as busy, the caller may try
    // again or let the destructor roll back.
    open = false;
}

void Transaction::Rollback() {
    if (!open) throw InvalidOperation("transaction already finished");
    // Cleared first, so the destructor does not repeat a ROLLBACK that threw.
    open = false;
    db.Exec("ROLLBACK");
}

}  // namespace engine
