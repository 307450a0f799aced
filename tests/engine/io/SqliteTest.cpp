// The SQLite wrapper: binding by index and name, column types, transactions, and errors that carry
// SQLite's own message.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "engine/io/Sqlite.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

// Exercises the SQLite wrapper on in-memory databases and, where locking, journaling or reopening
// matters, on files in a temporary folder. A Database prepares Statements; values are bound, Step
// moves to a row, and columns are read from it until Reset lets the statement run again.
// Transaction guards a group of writes and undoes them if it ends without a commit. Failures are
// checked by exception type, SQLite code and message text.
TEST(Sqlite, BindsEveryTypeByIndexAndNameAndReadsThemBack) {
    Database db(":memory:");
    db.Exec("CREATE TABLE t(a TEXT, b INTEGER, c REAL, d BLOB, e TEXT)");
    std::vector<std::uint8_t> blob{0, 1, 2, 255};
    static const char raw[] = "it's \"quoted\"\0 and more";
    // The text has a zero byte inside. Passing the length keeps what follows it, while building
    // the string from the pointer alone would stop there; the minus one drops the literal's own
    // terminator.
    const std::string tricky(raw, sizeof raw - 1);
    // Parameters are numbered from 1, and a name works with its prefix or, as "c" shows, without
    // it.
    db.Prepare("INSERT INTO t VALUES(?1, ?2, :c, @d, $e)")
        .BindText(1, tricky)
        .BindInt64(2, std::int64_t(1) << 40)
        .BindDouble("c", 2.5)
        .BindBlob("@d", blob)
        .BindNull("$e")
        .Run();
    EXPECT_EQ(db.Changes(), 1);
    EXPECT_EQ(db.LastInsertRowId(), 1);

    Statement q = db.Prepare("SELECT a, b, c, d, e FROM t");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.ColumnCount(), 5);
    // Columns are numbered from 0, unlike parameters, so 2 is the third one.
    EXPECT_EQ(q.ColumnName(2), "c");
    EXPECT_EQ(q.Text(0), tricky);
    EXPECT_EQ(q.Int64(1), std::int64_t(1) << 40);
    EXPECT_EQ(q.ColumnType(1), SqliteType::Integer);
    EXPECT_DOUBLE_EQ(q.Double(2), 2.5);
    EXPECT_EQ(q.Blob(3), blob);
    EXPECT_TRUE(q.IsNull(4));
    // NULL reads as an empty string or zero, so IsNull is what tells it from a real value.
    EXPECT_EQ(q.Text(4), "");
    EXPECT_EQ(q.Int(4), 0);
    EXPECT_FALSE(q.Step());
    EXPECT_THROW(q.Text(9), SqliteError);
}

TEST(Sqlite, BoundTextNeverBecomesSql) {
    Database db(":memory:");
    db.Exec("CREATE TABLE users(name TEXT)");
    Statement insert = db.Prepare("INSERT INTO users(name) VALUES(:name)");
    for (const char* name : {"alice", "x'); DROP TABLE users; --"}) {
        // SQLite refuses to bind to a statement that has run and not been reset. On the first pass
        // the reset does nothing.
        insert.Reset();
        insert.BindText(":name", name).Run();
    }
    Statement count = db.Prepare("SELECT count(*) FROM users WHERE name = ?");
    count.BindText(1, "x'); DROP TABLE users; --");
    ASSERT_TRUE(count.Step());
    // One matching row means the text was stored as it is and the table was not dropped.
    EXPECT_EQ(count.Int(0), 1);
}

TEST(Sqlite, ResetKeepsBindingsUntilCleared) {
    Database db(":memory:");
    Statement q = db.Prepare("SELECT ?1 + 1");
    q.BindInt64(1, 41);
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 42);
    q.Reset();
    // The bound 41 is still in place, so the sum is 42 again without another bind.
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 42);
    q.Reset();
    q.ClearBindings();
    ASSERT_TRUE(q.Step());
    // A cleared parameter is NULL, and NULL + 1 is NULL, not 1.
    EXPECT_TRUE(q.IsNull(0));
}

TEST(Sqlite, ErrorsCarrySqlitesMessage) {
    Database db(":memory:");
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL UNIQUE)");
    try {
        db.Prepare("SELEC 1");
        FAIL() << "bad SQL prepared";
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    db.Prepare("INSERT INTO t(v) VALUES('a')").Run();
    Statement dup = db.Prepare("INSERT INTO t(v) VALUES(?)");
    dup.BindText(1, "a");
    try {
        dup.Run();
        FAIL() << "duplicate accepted";
    } catch (const SqliteError& e) {
        EXPECT_TRUE(e.IsConstraint());
        // This is the extended code, which names the kind of constraint and not just that one
        // failed.
        EXPECT_EQ(e.Code(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: t.v"), std::string::npos) << e.what();
    }
    // After a failed step the statement runs again with new values.
    dup.BindText(1, "b");
    dup.Run();
    // A second statement in the text is an error, but a comment after the first is accepted.
    EXPECT_THROW(db.Prepare("SELECT 1; SELECT 2"), SqliteError);
    EXPECT_NO_THROW(db.Prepare("SELECT 1; -- trailing comment\n"));
    // The statement has a parameter :a and none called b, so the bind throws.
    EXPECT_THROW(db.Prepare("SELECT :a").BindText("b", "x"), SqliteError);
    EXPECT_THROW(db.Exec("INSERT INTO missing VALUES(1)"), IoError);
}

TEST(Sqlite, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    Database db(dir / "t.db");
    db.Exec("CREATE TABLE t(v INTEGER)");
    {
        Transaction tx(db);
        db.Prepare("INSERT INTO t VALUES(1)").Run();
        tx.Commit();
        // The transaction is already over, so a second commit is refused.
        EXPECT_THROW(tx.Commit(), InvalidOperation);
    }
    try {
        Transaction tx(db);
        db.Prepare("INSERT INTO t VALUES(2)").Run();
        // The throw leaves the scope before any commit, so the destructor of tx rolls back the 2.
        throw std::runtime_error("fail midway");
    } catch (const std::runtime_error&) {
    }
    {
        Transaction tx(db, Transaction::Mode::Deferred);
        db.Prepare("INSERT INTO t VALUES(3)").Run();
        tx.Rollback();
    }
    Statement q = db.Prepare("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(q.Step());
    // The 2 was undone by the destructor and the 3 by the explicit rollback, which leaves 1.
    EXPECT_EQ(q.Text(0), "1");
}

TEST(Sqlite, OpensInWalModeAndRejectsAFileThatIsNotADatabase) {
    TempDir dir;
    {
        Database db(dir / "wal.db");
        Statement mode = db.Prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.Step());
        EXPECT_EQ(mode.Text(0), "wal");
        EXPECT_TRUE(db.CheckIntegrity());
    }
    std::ofstream(dir / "junk.db") << std::string(4096, 'x');
    try {
        Database db(dir / "junk.db");
        FAIL() << "junk opened";
    } catch (const SqliteError& e) {
        EXPECT_NE(std::string(e.what()).find("file is not a database"), std::string::npos) << e.what();
    }
    // The parent folders do not exist, and opening a database does not create them.
    EXPECT_THROW(Database(dir / "missing/dir/x.db"), IoError);
}

TEST(Sqlite, SecondConnectionWaitsForTheBusyTimeoutThenFails) {
    TempDir dir;
    Database a(dir / "busy.db");
    a.Exec("CREATE TABLE t(v INTEGER)");
    Database::Options quick;
    // A short wait keeps the test quick, since the second connection has to use it up before
    // failing.
    quick.busyTimeoutMs = 50;
    Database b(dir / "busy.db", quick);
    Transaction hold(a);
    try {
        // Beginning is enough to fail, because the default mode takes the write lock at once. A
        // deferred transaction would get this far and fail at its first write.
        Transaction second(b);
        FAIL() << "two writers at once";
    } catch (const SqliteError& e) {
        // The low byte is the primary code, so extended variants of busy pass too.
        EXPECT_EQ(e.Code() & 0xff, SQLITE_BUSY);
    }
    hold.Commit();
    // Once the first connection commits, the lock is free and the same second connection can
    // begin.
    Transaction now(b);
    now.Commit();
}
