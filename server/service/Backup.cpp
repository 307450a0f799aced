/*
 * Copies a running SQLite database into a ".partial" file beside the target, checks the copy and
 * only then renames it. The order matters: the final name appears after the copy is complete and
 * has passed its check, so a half-written file never carries it.
 */
#include "server/service/Backup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "engine/io/Sqlite.h"

namespace velunora::server {
namespace {

// A path that is not an existing folder is taken as the file itself. Generated names are in UTC
// and resolve to one second, so a run that finds the same name already there is refused by the
// caller.
std::filesystem::path TargetFile(const std::filesystem::path& dest) {
    if (!std::filesystem::is_directory(dest)) return dest;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[64];
    std::strftime(name, sizeof name, "velunora-%Y%m%d-%H%M%S.db", &utc);
    return dest / name;
}

}  // namespace

std::filesystem::path BackupDatabase(const std::filesystem::path& source, const std::filesystem::path& dest) {
    if (!std::filesystem::exists(source)) throw std::runtime_error("no database at " + source.string());
    std::filesystem::path target = TargetFile(dest);
    if (std::filesystem::exists(target))
        throw std::runtime_error(target.string() + " exists; it is not overwritten");
    std::filesystem::path partial = target;
    partial += ".partial";
    // Clears what an interrupted run may have left, so the copy starts from a new file.
    std::filesystem::remove(partial);

    engine::Database::Options from;
    from.busyTimeoutMs = 30000;
    engine::Database live(source.string(), from);
    {
        engine::Database::Options to;
        // With no write-ahead log, the single file renamed below holds the whole copy.
        to.wal = false;
        engine::Database copy(partial.string(), to);
        ::chmod(partial.c_str(), 0600);
        auto finish = [](sqlite3_backup* b) { sqlite3_backup_finish(b); };
        std::unique_ptr<sqlite3_backup, decltype(finish)> backup(
            sqlite3_backup_init(copy.Handle(), "main", live.Handle(), "main"), finish);
        if (!backup)
            throw std::runtime_error(std::string("cannot start the backup: ") +
                                     sqlite3_errmsg(copy.Handle()));
        // All pages in one step: one read transaction, so one consistent moment of the live database.
        int rc = SQLITE_OK;
        // Only a busy or locked database is worth another try; the pauses add up to at most 600 ×
        // 50 ms = 30 s, besides any waiting inside a step. Success is SQLITE_DONE, not SQLITE_OK.
        for (int tries = 0; tries < 600; ++tries) {
            rc = sqlite3_backup_step(backup.get(), -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
            sqlite3_sleep(50);
        }
        // Finishes the backup before the integrity check, since SQLite does not allow the
        // destination connection to be used while a backup into it is open.
        backup.reset();
        if (rc != SQLITE_DONE) {
            std::filesystem::remove(partial);
            throw std::runtime_error(std::string("the backup failed: ") + sqlite3_errstr(rc));
        }
        if (!copy.CheckIntegrity()) {
            std::filesystem::remove(partial);
            throw std::runtime_error("the copy fails its integrity check");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial);
        throw std::runtime_error("cannot name the copy " + target.string() + ": " + ec.message());
    }
    return target;
}

}  // namespace velunora::server
