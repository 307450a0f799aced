/*
 * Picks the database from the configuration and opens the matching store; a database file wins
 * over the database setting, and the default is a SQLite file in the data directory.
 */
#include "server/service/StoreFactory.h"

#include "engine/io/Files.h"
#include "server/service/PgStore.h"
#include "server/service/SecretFile.h"
#include "server/service/SqliteStore.h"

namespace velunora::server {

std::string DatabaseOf(const ServerConfig& config) {
    if (!config.DatabaseFile.empty()) {
        std::string url = ReadSecretFile(config.DatabaseFile);
        if (!IsPostgresUrl(url)) throw std::runtime_error("--database-file: expected a postgresql:// URL");
        return url;
    }
    if (!config.Database.empty()) return config.Database;
    engine::Files::CreateDirectories(config.Data, 0700);
    return "sqlite:" + (config.Data / "velunora.db").string();
}

std::unique_ptr<Store> OpenStore(const ServerConfig& config) {
    std::string database = DatabaseOf(config);
    if (IsPostgresUrl(database)) return std::make_unique<PgStore>(database);
    // Cuts the 7 characters of the prefix: "sqlite:data/a.db" gives "data/a.db" and creates
    // "data", while "sqlite:a.db" has no parent to create.
    const std::filesystem::path file = database.substr(std::string_view("sqlite:").size());
    if (file.has_parent_path()) engine::Files::CreateDirectories(file.parent_path(), 0700);
    return std::make_unique<SqliteStore>(file, config.SqliteReaders);
}

}  // namespace velunora::server
