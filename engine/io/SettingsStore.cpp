#include "engine/io/SettingsStore.h"

#include <sqlite3.h>

#include <ctime>

#include "engine/core/Log.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/io/Sqlite.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view KindText = "text";
constexpr std::string_view KindInt = "int";

// Resets a cached statement when the read or write that used it is over, however it ends.
struct ResetOnExit {
    Statement& statement;
    ~ResetOnExit() {
        statement.Reset();
        statement.ClearBindings();
    }
};

fs::path WithSuffix(const fs::path& file, const std::string& suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

// Moves the unusable store (and its write-ahead log) to a name that nothing else uses.
fs::path MoveAside(const fs::path& file) {
    std::string base = ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string suffix = base;
    for (int n = 1;
         Files::Exists(WithSuffix(file, suffix)) || Files::Exists(WithSuffix(file, suffix + "-wal")); ++n)
        suffix = base + "-" + std::to_string(n);
    fs::path aside = WithSuffix(file, suffix);
    if (Files::Exists(file)) Files::Move(file, aside);
    // SQLite pairs a database with "<name>-wal", so the log stays readable beside the moved file.
    if (Files::Exists(WithSuffix(file, "-wal")))
        Files::Move(WithSuffix(file, "-wal"), WithSuffix(aside, "-wal"));
    if (Files::Exists(WithSuffix(file, "-shm"))) Files::Delete(WithSuffix(file, "-shm"));
    return aside;
}

// A file we cannot use as a store. Lock contention, a full disk or a failing device are no reason to
// give up the user's settings, so those errors propagate instead.
bool IsUnusableStore(const SqliteError& e) {
    switch (e.Code() & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_CANTOPEN:
        case SQLITE_ERROR:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return true;
        default:
            return false;
    }
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(DataDir::Path() / "settings.db") {}

SettingsStore::SettingsStore(const fs::path& file) : file(file) {
    Open();
}

SettingsStore::~SettingsStore() {
    try {
        Save();
    } catch (const std::exception& e) {
        Log::Warning(std::string("settings: could not save on close: ") + e.what());
    }
}

void SettingsStore::Open() {
    if (file.has_parent_path()) Files::CreateDirectories(file.parent_path());
    auto attempt = [&] {
        // Check before writing anything, so that a damaged file is moved aside exactly as it was found.
        db = std::make_unique<Database>(file.string(), Database::Options{.wal = false});
        if (!db->CheckIntegrity()) throw SqliteError(SQLITE_CORRUPT, "integrity check failed");
        db->Exec("PRAGMA journal_mode=WAL");
        db->Exec(
            "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, kind TEXT NOT NULL, text TEXT, int "
            "INTEGER)");
        // Preparing every statement now also proves the table has the columns we use.
        Cached(getStatement, "SELECT kind, text, int FROM settings WHERE key = ?1");
        Cached(hasStatement, "SELECT 1 FROM settings WHERE key = ?1");
        Cached(
            setStatement,
            "INSERT INTO settings(key, kind, text, int) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, text = excluded.text, int = excluded.int");
        Cached(deleteStatement, "DELETE FROM settings WHERE key = ?1");
    };
    try {
        attempt();
    } catch (const SqliteError& e) {
        if (!IsUnusableStore(e)) throw;
        getStatement.reset();
        hasStatement.reset();
        setStatement.reset();
        deleteStatement.reset();
        db.reset();
        fs::path aside = MoveAside(file);
        Log::Warning("settings: " + file.string() + " could not be opened (" + e.what() +
                     "); moved it aside as " + aside.filename().string() + " and started a fresh store");
        attempt();
    }
}

Statement& SettingsStore::Cached(std::unique_ptr<Statement>& slot, std::string_view sql) const {
    if (!slot) slot = std::make_unique<Statement>(db->Prepare(sql));
    return *slot;
}

std::string SettingsStore::GetText(std::string_view key, std::string_view fallback) const {
    Statement& q = *getStatement;
    ResetOnExit reset{q};
    q.BindText(1, key);
    if (q.Step() && q.Text(0) == KindText) return q.Text(1);
    return std::string(fallback);
}

std::int64_t SettingsStore::GetInt(std::string_view key, std::int64_t fallback) const {
    Statement& q = *getStatement;
    ResetOnExit reset{q};
    q.BindText(1, key);
    if (q.Step() && q.Text(0) == KindInt) return q.Int64(2);
    return fallback;
}

bool SettingsStore::Has(std::string_view key) const {
    Statement& q = *hasStatement;
    ResetOnExit reset{q};
    q.BindText(1, key);
    return q.Step();
}

void SettingsStore::Begin() {
    if (pending) return;
    db->Exec("BEGIN IMMEDIATE");
    pending = true;
}

void SettingsStore::SetText(std::string_view key, std::string_view value) {
    Begin();
    Statement& q = *setStatement;
    ResetOnExit reset{q};
    q.BindText(1, key).BindText(2, KindText).BindText(3, value).BindNull(4).Run();
}

void SettingsStore::SetInt(std::string_view key, std::int64_t value) {
    Begin();
    Statement& q = *setStatement;
    ResetOnExit reset{q};
    q.BindText(1, key).BindText(2, KindInt).BindNull(3).BindInt64(4, value).Run();
}

void SettingsStore::Delete(std::string_view key) {
    Begin();
    Statement& q = *deleteStatement;
    ResetOnExit reset{q};
    q.BindText(1, key).Run();
}

void SettingsStore::Save() {
    if (!pending) return;
    try {
        db->Exec("COMMIT");
    } catch (const SqliteError&) {
        // SQLite rolls some failed commits back by itself; only a transaction still open is pending.
        pending = sqlite3_get_autocommit(db->Handle()) == 0;
        throw;
    }
    pending = false;
}

}  // namespace engine
