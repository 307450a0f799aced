// The key-value settings store: text and integer values under string keys, kept in SQLite (WAL) in
// settings.db in the data dir. Writes are grouped into one transaction that Save() commits: once Save
// returns they are on disk, and a crash at any moment leaves the store as it was at the last Save, never
// half-written. Reads see unsaved writes. Main thread only.
//
// A store file that cannot be opened or is damaged is moved aside as "settings.db.corrupt-<unix time>"
// (with its -wal file beside it) with a warning, and a fresh store takes its place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Database;
class Statement;

class SettingsStore {
  public:
    // The store in the data dir (DataDir::Path() / "settings.db").
    SettingsStore();
    // The store in a given file (tests, tools).
    explicit SettingsStore(const std::filesystem::path& file);
    // Saves pending writes; a failure is logged, not thrown.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The value under key, or fallback when the key is absent or holds the other kind of value.
    std::string GetText(std::string_view key, std::string_view fallback = "") const;
    std::int64_t GetInt(std::string_view key, std::int64_t fallback = 0) const;
    // Replaces whatever key held (of either kind).
    void SetText(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, std::int64_t value);
    bool Has(std::string_view key) const;
    void Delete(std::string_view key);
    // Makes every write so far durable. Throws IoError when the disk refuses.
    void Save();

    const std::filesystem::path& File() const { return file; }

  private:
    void Open();
    void Begin();
    Statement& Cached(std::unique_ptr<Statement>& slot, std::string_view sql) const;

    std::filesystem::path file;
    std::unique_ptr<Database> db;
    bool pending = false;  // a write transaction is open
    mutable std::unique_ptr<Statement> getStatement, hasStatement, setStatement, deleteStatement;
};

}  // namespace engine
