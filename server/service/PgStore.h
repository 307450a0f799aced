// The store in a PostgreSQL database that several server processes may share. A small pool of
// connections serves every thread; a read runs in a read-only repeatable-read transaction (one snapshot),
// a write in a read-committed transaction whose Lock* statements take row or advisory locks, so that the
// credit reservation and the payment settlement stay exactly-once across processes. A write that meets a
// deadlock or a serialization failure is tried again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/service/Store.h"

namespace velunora::server {

class PgConnection;

class PgStore final : public Store {
  public:
    static constexpr int DefaultConnections = 8;

    // Connects with the connection string and brings the schema up to date; throws PgError.
    explicit PgStore(std::string dsn, int connections = DefaultConnections);
    ~PgStore() override;

    // Brings the schema of the database up to date and returns.
    static void Migrate(const std::string& dsn);

  protected:
    void RunRead(const std::function<void(StoreTx&)>& fn) override;
    void RunWrite(const std::function<void(StoreTx&)>& fn) override;

  private:
    class Lease;
    void Run(const char* begin, const std::function<void(StoreTx&)>& fn, int attempts);

    std::string dsn;
    std::size_t maxConnections;
    std::mutex mutex;
    std::condition_variable connectionFree;
    std::vector<std::unique_ptr<PgConnection>> idle;
    std::size_t open = 0;
};

// Whether a --database value names PostgreSQL (a postgresql:// or postgres:// URI).
bool IsPostgresUrl(const std::string& value);

}  // namespace velunora::server
