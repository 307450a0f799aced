// The PostgreSQL database layout: the same tables and the same schema versions as the SQLite file, each
// migration step written for PostgreSQL. Start-up (or `velunora-server migrate`) applies the missing
// steps in order, each in one transaction, holding a lock so that processes starting together never both
// apply one.
#pragma once

namespace velunora::server {

class PgConnection;

// Creates or upgrades the schema; throws when the database is newer than this build knows.
void MigratePgSchema(PgConnection& db);

}  // namespace velunora::server
