// Which store the configuration names, opened: the SQLite file (DATA/velunora.db unless --database
// sqlite:FILE) or a PostgreSQL database (--database postgresql://… or --database-file).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "server/service/ServerConfig.h"
#include "server/service/Store.h"

namespace velunora::server {

// The database the configuration names: a postgresql:// URL, or "sqlite:" and the file.
std::string DatabaseOf(const ServerConfig& config);

// Opens (creating) the store and brings its schema up to date; throws when it cannot.
std::unique_ptr<Store> OpenStore(const ServerConfig& config);

}  // namespace velunora::server
