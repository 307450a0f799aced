// The SQLite store: schema created once, reopened as is, a newer schema refused, writes that throw rolled
// back, and reads that run beside an open write on the snapshot before it.
#include "server/service/SqliteStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/io/Sqlite.h"
#include "server/service/SqliteSchema.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;

namespace {

// Runs SqliteStore on files in temporary folders, passing functions that work on a StoreTx to
// Write and Read. Where the stored schema version matters, a separate engine::Database opens the
// same file and reads or changes the table directly, bypassing the store. StoredVersion gives -1
// when the table has no row, which cannot be mistaken for a matching version.
int StoredVersion(const std::string& file) {
    engine::Database db(file);
    auto st = db.Prepare("SELECT version FROM schema_version");
    return st.Step() ? st.Int(0) : -1;
}

std::optional<std::int64_t> Learner(Store& store, std::string_view phone) {
    return store.Read([&](StoreTx& tx) { return tx.LearnerByPhone(phone); });
}

}  // namespace

TEST(SqliteStore, CreatesTheSchemaOnceAndKeepsDataAcrossOpens) {
    TempDir dir;
    std::string file = (dir / "v.db").string();
    std::int64_t id = 0;
    {
        // The inner scope closes the first store, so the data checked below must come from the
        // file and not from an open store.
        SqliteStore store(file);
        id = store.Write([](StoreTx& tx) { return tx.InsertLearner("+989120000000", 1, 80); });
    }
    EXPECT_EQ(StoredVersion(file), CurrentSchemaVersion());
    SqliteStore again(file);
    EXPECT_EQ(Learner(again, "+989120000000"), id);
    EXPECT_EQ(again.Read([&](StoreTx& tx) { return tx.Balance(id); }), 80);
}

TEST(SqliteStore, WriteRollsBackWhenTheFunctionThrows) {
    TempDir dir;
    SqliteStore store((dir / "v.db").string());
    EXPECT_THROW(store.Write([](StoreTx& tx) {
        tx.InsertLearner("+989120000001", 1, 80);
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);
    // The learner starts with 5 and the entry takes 6, which would leave -1. The failure must also
    // undo the insert made earlier in the same write, so neither phone number is found afterwards.
    EXPECT_THROW(store.Write([](StoreTx& tx) {
        std::int64_t learner = tx.InsertLearner("+989120000002", 1, 5);
        tx.Record({learner, -6, "test", "", 1});
    }),
                 engine::SqliteError)
        << "a balance never goes below zero";
    EXPECT_FALSE(Learner(store, "+989120000001"));
    EXPECT_FALSE(Learner(store, "+989120000002"));
}

TEST(SqliteStore, RefusesASchemaNewerThanItKnows) {
    TempDir dir;
    std::string file = (dir / "v.db").string();
    { SqliteStore store(file); }
    {
        // Raises the version by one past the current one, then closes the connection before the
        // store opens the file again.
        engine::Database db(file);
        db.Prepare("UPDATE schema_version SET version = ?").BindInt64(1, CurrentSchemaVersion() + 1).Run();
    }
    EXPECT_THROW(SqliteStore{file}, std::runtime_error);
}

TEST(SqliteStore, ReadsRunBesideAnOpenWriteOnTheSnapshotBeforeIt) {
    TempDir dir;
    SqliteStore store((dir / "v.db").string());
    // Two promises fix the order: "written" tells that the row is inserted but not committed, and
    // "read" lets the writer finish.
    std::promise<void> written, read;
    std::future<void> readDone = read.get_future();
    std::thread writer([&] {
        store.Write([&](StoreTx& tx) {
            tx.InsertLearner("+989120000003", 1, 80);
            written.set_value();
            // Commits only once the read has finished: a read queued behind the writer never would.
            readDone.wait_for(std::chrono::seconds(30));
        });
    });
    written.get_future().wait();
    // If reads queued behind the writer, its 30 second wait would run out, it would commit, and
    // this read would then find the row. The test would fail instead of hanging.
    EXPECT_FALSE(Learner(store, "+989120000003")) << "the uncommitted row is not seen";
    read.set_value();
    writer.join();
    EXPECT_TRUE(Learner(store, "+989120000003"));
}

TEST(SqliteStore, ReadsRefuseToWrite) {
    TempDir dir;
    SqliteStore store((dir / "v.db").string());
    // The insert is the sort of call that succeeds inside Write; it is the read transaction that
    // makes it throw.
    EXPECT_THROW(store.Read([](StoreTx& tx) { tx.InsertLearner("+989120000004", 1, 80); }),
                 engine::SqliteError);
}
