// A copy of the database taken while the server runs: SQLite's online backup, copied in one step under
// one read transaction, so the copy holds exactly what was committed when it began and writers go on
// meanwhile. The copy is a single self-contained file (no write-ahead log beside it), mode 0600.
#pragma once

#include <filesystem>

namespace velunora::server {

// Copies the database at source to dest, or to a new file named by the moment inside dest when dest is a
// folder, and checks the copy's integrity. Never overwrites a file. Returns the path written. Throws
// std::runtime_error naming what failed; no partial file is left behind.
std::filesystem::path BackupDatabase(const std::filesystem::path& source, const std::filesystem::path& dest);

}  // namespace velunora::server
