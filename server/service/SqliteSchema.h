// The SQLite database layout and its migrations. The single row of schema_version says which
// migrations have run; start-up applies the missing ones in order, each in one transaction.
#pragma once

namespace engine {
class Database;
}

namespace velunora::server {

// The version this build writes.
int CurrentSchemaVersion();

// Creates or upgrades the schema; throws when the database is newer than this build knows.
void MigrateSchema(engine::Database& db);

}  // namespace velunora::server
