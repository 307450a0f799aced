// The store in one SQLite file (WAL): one connection writes, in immediate transactions one at a time,
// while a small pool of read-only connections serves reads in parallel, each on its own snapshot.
// Prepared statements are kept per connection and reused.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/io/Sqlite.h"
#include "server/service/Store.h"

namespace velunora::server {

// A connection while a caller holds it.
class Sql {
  public:
    // A statement for this SQL, ready to bind (reset, bindings cleared); it stays valid until the
    // holder lets go of the connection.
    engine::Statement& Prepare(std::string_view sql);
    std::int64_t LastInsertRowId() const { return db.LastInsertRowId(); }
    int Changes() const { return db.Changes(); }

  private:
    friend class SqliteStore;
    explicit Sql(engine::Database& db) : db(db) {}
    // Resets what was handed out, so that no statement keeps a read open after the holder is done.
    void Release();

    engine::Database& db;
    std::unordered_map<std::string, std::unique_ptr<engine::Statement>> cache;
    std::vector<engine::Statement*> handedOut;
};

class SqliteStore final : public Store {
  public:
    static constexpr int DefaultReaders = 4;

    // Opens (creating) the database file and brings its schema up to date; throws engine::IoError.
    // readers: the most read connections; 0 serves reads on the writer, one at a time.
    explicit SqliteStore(const std::filesystem::path& file, int readers = DefaultReaders);
    ~SqliteStore() override;

    // fn(Sql&) on a read connection, in one snapshot.
    template <typename Fn>
    std::invoke_result_t<Fn&, Sql&> ReadSql(Fn&& fn) {
        using Result = std::invoke_result_t<Fn&, Sql&>;
        if constexpr (std::is_void_v<Result>) {
            ReadOn([&](Sql& sql) { fn(sql); });
        } else {
            std::optional<Result> result;
            ReadOn([&](Sql& sql) { result.emplace(fn(sql)); });
            return std::move(*result);
        }
    }
    // fn(Sql&) on the writer in an immediate transaction, committed when fn returns and rolled back when
    // it throws.
    template <typename Fn>
    std::invoke_result_t<Fn&, Sql&> WriteSql(Fn&& fn) {
        using Result = std::invoke_result_t<Fn&, Sql&>;
        if constexpr (std::is_void_v<Result>) {
            WriteOn([&](Sql& sql) { fn(sql); });
        } else {
            std::optional<Result> result;
            WriteOn([&](Sql& sql) { result.emplace(fn(sql)); });
            return std::move(*result);
        }
    }

  protected:
    void RunRead(const std::function<void(StoreTx&)>& fn) override;
    void RunWrite(const std::function<void(StoreTx&)>& fn) override;

  private:
    struct Connection {
        explicit Connection(engine::Database database) : db(std::move(database)) {}
        engine::Database db;
        Sql sql{db};
    };

    void ReadOn(const std::function<void(Sql&)>& fn);
    void WriteOn(const std::function<void(Sql&)>& fn);
    static void InTransaction(Connection& connection, engine::Transaction::Mode mode,
                              const std::function<void(Sql&)>& fn);

    std::filesystem::path file;
    std::size_t maxReaders;
    std::mutex writeMutex;
    Connection writer;

    std::mutex poolMutex;
    std::condition_variable readerFree;
    std::vector<std::unique_ptr<Connection>> readers;
    std::vector<Connection*> idle;
};

}  // namespace velunora::server
