// The database the server opens: schema created once, reopened as is, and a newer schema refused.
#include <gtest/gtest.h>

#include "engine/io/Sqlite.h"
#include "server/service/Schema.h"
#include "server/service/Storage.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;

namespace {

// Runs Storage on temporary files, with the tests writing their own SQL through the Sql object
// that Write and Read hand to a function. Opening creates or checks the schema, a write is kept
// when its function returns, and an exception undoes it and reaches the caller. StoredVersion
// looks at the file through a separate engine::Database and gives -1 when no version row exists.
int StoredVersion(const std::string& file) {
    engine::Database db(file);
    auto st = db.Prepare("SELECT version FROM schema_version");
    return st.Step() ? st.Int(0) : -1;
}

}  // namespace

TEST(Storage, CreatesTheSchemaOnceAndKeepsDataAcrossOpens) {
    TempDir dir;
    std::string file = (dir / "v.db").string();
    {
        Storage storage(file);
        storage.Write([](Sql& sql) {
            sql.Prepare("INSERT INTO learners (phone, created_at, balance) VALUES (?, 1, 80)")
                .BindText(1, "+989120000000")
                .Run();
        });
    }
    EXPECT_EQ(StoredVersion(file), CurrentSchemaVersion());
    Storage again(file);
    int count = again.Read([](Sql& sql) {
        // COUNT(*) without grouping yields one row even for an empty table, so the result of Step
        // needs no check.
        auto& st = sql.Prepare("SELECT COUNT(*) FROM learners");
        st.Step();
        return st.Int(0);
    });
    EXPECT_EQ(count, 1);
}

TEST(Storage, WriteRollsBackWhenTheFunctionThrows) {
    TempDir dir;
    Storage storage((dir / "v.db").string());
    EXPECT_THROW(storage.Write([](Sql& sql) {
        sql.Prepare("INSERT INTO learners (phone, created_at, balance) VALUES ('+989120000001', 1, 80)")
            .Run();
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);
    EXPECT_THROW(storage.Write([](Sql& sql) {
        // The statement itself is refused because of the balance of -5; in the write above, the
        // insert succeeds and the later throw undoes it.
        sql.Prepare("INSERT INTO learners (phone, created_at, balance) VALUES ('+989120000002', 1, -5)")
            .Run();
    }),
                 engine::SqliteError)
        << "a balance never goes below zero";
    int count = storage.Read([](Sql& sql) {
        auto& st = sql.Prepare("SELECT COUNT(*) FROM learners");
        st.Step();
        return st.Int(0);
    });
    // A single count covers both failed writes: a row surviving from either would make it 1 or
    // more.
    EXPECT_EQ(count, 0);
}

TEST(Storage, RefusesASchemaNewerThanItKnows) {
    TempDir dir;
    std::string file = (dir / "v.db").string();
    { Storage storage(file); }
    {
        // Writes a version one above the current one through its own connection, which is closed
        // before Storage opens the file.
        engine::Database db(file);
        db.Prepare("UPDATE schema_version SET version = ?").BindInt64(1, CurrentSchemaVersion() + 1).Run();
    }
    EXPECT_THROW(Storage{file}, std::runtime_error);
}
