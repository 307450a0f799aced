// A small RAII wrapper over SQLite: a connection (`Database`), prepared statements (`Statement`) and
// transactions (`Transaction`). Values only ever reach SQL through bound parameters; `Exec` is for SQL
// without values (schema, pragmas). Every failure throws `SqliteError` carrying SQLite's own message.
//
// Threads: a Database and its statements belong to one thread at a time. A Statement must not outlive
// the Database that prepared it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// An SQLite failure. what() is SQLite's message; Code() the extended result code (SQLITE_CONSTRAINT_UNIQUE…).
class SqliteError : public IoError {
  public:
    SqliteError(int code, const std::string& message) : IoError(message), code(code) {}
    int Code() const { return code; }
    // True for any constraint failure (unique, primary key, not null, check, foreign key).
    bool IsConstraint() const;

  private:
    int code;
};

enum class SqliteType : std::uint8_t { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binding: parameters are numbered from 1, as in SQL ("?1", or "?" in order of appearance). A name is
    // written as in the SQL (":id", "@id", "$id"); a bare name ("id") means ":id". An unknown name throws.
    // Each returns *this so that binds chain.
    Statement& BindText(int index, std::string_view value);
    Statement& BindInt64(int index, std::int64_t value);
    Statement& BindDouble(int index, double value);
    Statement& BindBlob(int index, std::span<const std::uint8_t> value);
    Statement& BindNull(int index);
    Statement& BindText(std::string_view name, std::string_view value);
    Statement& BindInt64(std::string_view name, std::int64_t value);
    Statement& BindDouble(std::string_view name, double value);
    Statement& BindBlob(std::string_view name, std::span<const std::uint8_t> value);
    Statement& BindNull(std::string_view name);
    // 1-based index of a named parameter (same naming rule as above).
    int ParameterIndex(std::string_view name) const;

    // Runs the statement to its next row: true when a row is ready for the column getters, false when
    // the statement has finished. Throws on any error (SQLITE_BUSY after the busy timeout included).
    bool Step();
    // Runs a statement that returns no rows (or whose rows are not wanted) to its end.
    void Run();
    // Makes the statement ready to run again; bindings stay unless ClearBindings is called.
    void Reset();
    void ClearBindings();

    // Column getters for the current row, columns numbered from 0. Null reads as "", 0, 0.0 or empty.
    int ColumnCount() const;
    std::string ColumnName(int column) const;
    SqliteType ColumnType(int column) const;
    bool IsNull(int column) const;
    std::string Text(int column) const;
    std::int64_t Int64(int column) const;
    int Int(int column) const;
    double Double(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

    // The SQL text as prepared (for messages).
    std::string Sql() const;

  private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db(db), stmt(stmt) {}
    void Check(int rc) const;
    void CheckColumn(int column) const;

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
};

class Database {
  public:
    struct Options {
        // Write-ahead log: readers never block the writer and a crash never leaves a half-written file.
        bool wal = true;
        // Full sync makes a committed transaction durable once commit returns, also on power loss; normal
        // sync in WAL mode may lose the last commits on power loss but never corrupts the database.
        bool fullSync = true;
        // How long a statement waits for a lock held by another connection before failing with busy.
        int busyTimeoutMs = 5000;
        bool readOnly = false;
        // Foreign-key constraints are enforced (SQLite leaves them off unless asked).
        bool foreignKeys = true;
    };

    // Opens (creating when missing, unless read-only) the database file at path; ":memory:" for a
    // private in-memory database. Reads the header at once, so a file that is not a database fails here.
    explicit Database(const std::string& path);
    Database(const std::string& path, const Options& options);
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs SQL without values (one or more statements separated by ';'). Never pass outside text here.
    void Exec(std::string_view sql);
    // Compiles one SQL statement; values go in through the Statement's Bind calls.
    Statement Prepare(std::string_view sql);

    // Row id of the latest successful INSERT on this connection.
    std::int64_t LastInsertRowId() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    int Changes() const;
    // Runs "PRAGMA integrity_check" and returns true when the database reports "ok".
    bool CheckIntegrity();
    const std::string& Path() const { return path; }

    sqlite3* Handle() const { return db; }

  private:
    void Close() noexcept;

    sqlite3* db = nullptr;
    std::string path;
};

// A transaction that rolls back unless committed: `Transaction t(db); ...; t.Commit();`.
// Immediate takes the write lock at once, so two writers never deadlock on a lock upgrade.
class Transaction {
  public:
    enum class Mode : std::uint8_t { Deferred = 0, Immediate = 1, Exclusive = 2 };

    explicit Transaction(Database& db, Mode mode = Mode::Immediate);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // Rolls back when neither Commit nor Rollback ran (an exception left the scope).
    ~Transaction();

    void Commit();
    void Rollback();

  private:
    Database& db;
    bool open = true;
};

}  // namespace engine
