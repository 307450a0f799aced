// The server's one SQLite connection (WAL), shared by every io thread: callers take it for the length of
// a function, in a transaction when they write. Prepared statements are kept and reused.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/io/Sqlite.h"

namespace velunora::server {

// The connection while a caller holds it.
class Sql {
  public:
    // A statement for this SQL, ready to bind (reset, bindings cleared); it stays valid until the
    // holder lets go of the connection.
    engine::Statement& Prepare(std::string_view sql);
    std::int64_t LastInsertRowId() const { return db.LastInsertRowId(); }
    int Changes() const { return db.Changes(); }

  private:
    friend class Storage;
    explicit Sql(engine::Database& db) : db(db) {}
    // Resets what was handed out, so that no statement keeps a read open after the holder is done.
    void Release();

    engine::Database& db;
    std::unordered_map<std::string, std::unique_ptr<engine::Statement>> cache;
    std::vector<engine::Statement*> handedOut;
};

class Storage {
  public:
    // Opens (creating) the database file and brings its schema up to date; throws engine::IoError.
    explicit Storage(const std::filesystem::path& file);

    // Runs fn(Sql&) holding the connection (any thread; callers queue).
    template <typename Fn>
    decltype(auto) Read(Fn&& fn) {
        std::lock_guard lock(mutex);
        Releaser releaser{sql};
        return fn(sql);
    }

    // Runs fn(Sql&) in an immediate transaction, committed when fn returns and rolled back when it throws.
    template <typename Fn>
    decltype(auto) Write(Fn&& fn) {
        std::lock_guard lock(mutex);
        engine::Transaction transaction(db);
        Releaser releaser{sql};  // resets statements before a rollback
        if constexpr (std::is_void_v<decltype(fn(sql))>) {
            fn(sql);
            releaser.ReleaseNow();
            transaction.Commit();
        } else {
            auto result = fn(sql);
            releaser.ReleaseNow();
            transaction.Commit();
            return result;
        }
    }

  private:
    struct Releaser {
        Sql& sql;
        void ReleaseNow() { sql.Release(); }
        ~Releaser() { sql.Release(); }
    };

    std::mutex mutex;
    engine::Database db;
    Sql sql{db};
};

}  // namespace velunora::server
