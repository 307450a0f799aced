/*
 * Opens the store that a test runs on and runs the test's own SQL against the same database. The
 * constructor chooses the backend once, by whether a PostgreSQL test database is available; the
 * postgres member then records that choice, and Reopen, Exec and Value branch on it.
 */
#include "tests/server/support/TestStore.h"

#include "engine/io/Sqlite.h"
#include "server/service/PgConnection.h"
#include "server/service/PgStore.h"
#include "server/service/SqliteStore.h"

namespace velunora::testing {

TestStore::TestStore(const std::filesystem::path& folder) : file(folder / "store.db") {
    if (PgTestDatabase::Available()) postgres.emplace();
    Reopen();
}

TestStore::~TestStore() = default;

void TestStore::Reopen() {
    // The old store is destroyed before the new one is built, so two are never open on the same
    // data.
    store.reset();
    if (postgres) {
        store = std::make_unique<server::PgStore>(postgres->Url());
    } else {
        store = std::make_unique<server::SqliteStore>(file);
    }
}

void TestStore::Exec(std::string_view sql) {
    if (postgres) {
        server::PgConnection(postgres->Url()).Exec(sql);
    } else {
        engine::Database(file.string()).Prepare(sql).Run();
    }
}

std::string TestStore::Value(std::string_view sql) {
    if (postgres) {
        auto rows = server::PgConnection(postgres->Url()).Run(sql);
        return rows.Count() > 0 ? rows.Text(0, 0) : "";
    }
    engine::Database db(file.string());
    auto st = db.Prepare(sql);
    return st.Step() ? st.Text(0) : "";
}

}  // namespace velunora::testing
