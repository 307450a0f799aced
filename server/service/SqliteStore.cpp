/*
 * Runs each caller's function in a transaction on a connection that it holds alone until the
 * function ends. Reads borrow a connection from the pool, or share the writer when the pool's
 * limit is zero, and writes queue on the writer's mutex. Both paths meet in InTransaction, which
 * passes on the connection's Sql, resets the statements it handed out and commits.
 */
#include "server/service/SqliteStore.h"

#include <algorithm>

#include "server/service/SqliteSchema.h"
#include "server/service/SqliteStatements.h"

namespace velunora::server {

engine::Statement& Sql::Prepare(std::string_view text) {
    std::string key(text);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(std::move(key), std::make_unique<engine::Statement>(db.Prepare(text))).first;
    } else {
        // Asking for the same text twice in one hold returns the same statement, so a loop still
        // stepping through the first one would lose its place.
        it->second->Reset();
        it->second->ClearBindings();
    }
    handedOut.push_back(it->second.get());
    return *it->second;
}

void Sql::Release() {
    for (auto* statement : handedOut) {
        try {
            statement->Reset();
        } catch (const engine::SqliteError&) {
            // Reset repeats the error of the statement's last step, which its caller has already seen.
        }
    }
    handedOut.clear();
}

namespace {

engine::Database OpenWriter(const std::filesystem::path& file) {
    engine::Database db(file.string());
    MigrateSchema(db);
    return db;
}

engine::Database OpenReader(const std::filesystem::path& file) {
    engine::Database::Options options;
    options.readOnly = true;
    return engine::Database(file.string(), options);
}

}  // namespace

// The writer opens first, so the schema is migrated before a read-only connection can see the
// file. A negative count becomes 0; cast directly, -1 would be a huge limit.
SqliteStore::SqliteStore(const std::filesystem::path& file, int readers)
    : file(file), maxReaders(static_cast<std::size_t>(std::max(readers, 0))), writer(OpenWriter(file)) {}

SqliteStore::~SqliteStore() = default;

void SqliteStore::InTransaction(Connection& connection, engine::Transaction::Mode mode,
                                const std::function<void(Sql&)>& fn) {
    engine::Transaction transaction(connection.db, mode);
    struct Releaser {
        Sql& sql;
        ~Releaser() { sql.Release(); }  // resets statements before a rollback
    } releaser{connection.sql};
    fn(connection.sql);
    // Statements are reset before the commit too; the releaser then finds an empty list.
    connection.sql.Release();
    transaction.Commit();
}

void SqliteStore::ReadOn(const std::function<void(Sql&)>& fn) {
    if (maxReaders == 0) {
        std::lock_guard lock(writeMutex);
        InTransaction(writer, engine::Transaction::Mode::Deferred, fn);
        return;
    }
    Connection* reader = nullptr;
    {
        std::unique_lock lock(poolMutex);
        // Connections are opened as reads come to overlap, so that a quiet server holds few descriptors.
        if (idle.empty() && readers.size() < maxReaders) {
            readers.push_back(std::make_unique<Connection>(OpenReader(file)));
            idle.push_back(readers.back().get());
        }
        // Returns at once if a connection was idle or just opened; with all of them lent out, it
        // sleeps until a Giver returns one.
        readerFree.wait(lock, [this] { return !idle.empty(); });
        reader = idle.back();
        idle.pop_back();
    }
    // Gives the connection back even when fn throws, and only after InTransaction has ended its
    // transaction.
    struct Giver {
        SqliteStore& store;
        Connection* reader;
        ~Giver() {
            {
                std::lock_guard lock(store.poolMutex);
                store.idle.push_back(reader);
            }
            store.readerFree.notify_one();
        }
    } giver{*this, reader};
    // A deferred transaction: every statement of fn sees the same snapshot.
    InTransaction(*reader, engine::Transaction::Mode::Deferred, fn);
}

// Immediate mode takes SQLite's write lock at the start, not midway at the first write. fn must
// not start another write here: the mutex is not recursive.
void SqliteStore::WriteOn(const std::function<void(Sql&)>& fn) {
    std::lock_guard lock(writeMutex);
    InTransaction(writer, engine::Transaction::Mode::Immediate, fn);
}

void SqliteStore::RunRead(const std::function<void(StoreTx&)>& fn) {
    ReadOn([&](Sql& sql) {
        SqliteStatements statements(sql);
        fn(statements);
    });
}

void SqliteStore::RunWrite(const std::function<void(StoreTx&)>& fn) {
    WriteOn([&](Sql& sql) {
        SqliteStatements statements(sql);
        fn(statements);
    });
}

}  // namespace velunora::server
