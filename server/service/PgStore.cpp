/*
 * Runs store callbacks in PostgreSQL transactions over a bounded pool of connections. RunRead and
 * RunWrite choose the isolation level and pass to Run, which leases a connection, begins, calls
 * the function with a PgStatements and commits, or rolls back and perhaps tries again. The mutex
 * guards idle and open, where open counts leased and idle connections alike.
 */
#include "server/service/PgStore.h"

#include "server/service/PgConnection.h"
#include "server/service/PgSchema.h"
#include "server/service/PgStatements.h"

namespace velunora::server {
namespace {

// Counts the first try, so a write is repeated at most four times.
constexpr int WriteAttempts = 5;

}  // namespace

bool IsPostgresUrl(const std::string& value) {
    return value.starts_with("postgresql://") || value.starts_with("postgres://");
}

// A connection taken from the pool for one transaction; given back unless it broke.
class PgStore::Lease {
  public:
    explicit Lease(PgStore& store) : store(store) {
        std::unique_lock lock(store.mutex);
        // Waits until a connection is idle or there is room to open another.
        store.connectionFree.wait(lock,
                                  [&] { return !store.idle.empty() || store.open < store.maxConnections; });
        if (!store.idle.empty()) {
            connection = std::move(store.idle.back());
            store.idle.pop_back();
            return;
        }
        // Claims the slot before unlocking, so other threads cannot exceed the limit while this
        // one connects without holding the mutex.
        ++store.open;
        lock.unlock();
        try {
            connection = std::make_unique<PgConnection>(store.dsn);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the slot must be given back
            // here.
            Forget();
            throw;
        }
    }
    ~Lease() {
        if (!connection) return;
        if (!connection->IsHealthy()) {
            // A broken connection is closed and its slot freed, letting a waiting thread open a
            // new one.
            connection.reset();
            Forget();
            return;
        }
        {
            std::lock_guard lock(store.mutex);
            store.idle.push_back(std::move(connection));
        }
        store.connectionFree.notify_one();
    }
    PgConnection& operator*() { return *connection; }

  private:
    void Forget() {
        {
            std::lock_guard lock(store.mutex);
            --store.open;
        }
        store.connectionFree.notify_one();
    }

    PgStore& store;
    std::unique_ptr<PgConnection> connection;
};

PgStore::PgStore(std::string dsnText, int connections)
    : dsn(std::move(dsnText)), maxConnections(static_cast<std::size_t>(std::max(connections, 1))) {
    // Connecting at once makes a bad connection string fail at construction.
    Lease first(*this);
    MigratePgSchema(*first);
}

PgStore::~PgStore() = default;

void PgStore::Migrate(const std::string& dsn) {
    PgConnection connection(dsn);
    MigratePgSchema(connection);
}

void PgStore::Run(const char* begin, const std::function<void(StoreTx&)>& fn, int attempts) {
    for (int attempt = 1;; ++attempt) {
        // Leased anew on each attempt, so a retry does not have to reuse a broken connection.
        Lease lease(*this);
        PgConnection& db = *lease;
        db.Exec(begin);
        try {
            PgStatements statements(db);
            fn(statements);
            db.Exec("COMMIT");
            return;
        } catch (const PgError& error) {
            if (db.IsHealthy()) db.Exec("ROLLBACK");
            // The callback runs again from the start, so its effects outside the transaction would
            // repeat.
            if (!error.IsRetryable() || attempt >= attempts) throw;
        } catch (...) {
            if (db.IsHealthy()) db.Exec("ROLLBACK");
            throw;
        }
    }
}

void PgStore::RunRead(const std::function<void(StoreTx&)>& fn) {
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", fn, 1);
}

void PgStore::RunWrite(const std::function<void(StoreTx&)>& fn) {
    Run("BEGIN ISOLATION LEVEL READ COMMITTED", fn, WriteAttempts);
}

}  // namespace velunora::server
