/*
 * Keeps one data folder for the whole process, guarded by a mutex: Set picks it, or else the first
 * Path call takes the default, and Path creates it on disk before returning it.
 */
#include "engine/io/DataDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

std::mutex mutex;
std::optional<fs::path> chosen;
bool created = false;

fs::path Home() {
    const char* home = std::getenv("HOME");
    // A relative HOME is passed over in favour of the user database.
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    throw IoError("cannot find the home folder for the data dir; pass --data-dir");
}

}  // namespace

void DataDir::Set(const fs::path& dir) {
    std::lock_guard lock(mutex);
    chosen = fs::absolute(dir).lexically_normal();
    // The new folder may not exist yet, so the next Path call has to create it.
    created = false;
}

fs::path DataDir::Default() {
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "velunora";
    return Home() / ".local" / "share" / "velunora";
}

fs::path DataDir::Path() {
    std::lock_guard lock(mutex);
    if (!chosen) chosen = Default();
    if (!created) {
        Files::CreateDirectories(*chosen, 0700);
        // Reached when creation did not throw, so a failed attempt is repeated on the next call.
        created = true;
    }
    return *chosen;
}

}  // namespace engine
