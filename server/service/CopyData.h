// Moves a school's data from a SQLite file into an empty PostgreSQL database of the same schema version:
// every table in one transaction, row ids kept, so that sessions, orders and the ledger carry over as
// they were. Credit holds are not carried: none outlives the server that took it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velunora::server {

// Rows copied; throws when the target already holds learners or either side cannot be used.
std::int64_t CopySqliteToPostgres(const std::filesystem::path& sqliteFile, const std::string& postgresUrl);

}  // namespace velunora::server
