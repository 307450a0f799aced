// The store on either backend: the schema created once and reopened as is, a newer schema refused, writes
// that throw rolled back, reads beside an open write on the snapshot before it, reads that refuse to
// write, and the locks that keep concurrent debits and settlements exactly-once.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "server/service/SqliteSchema.h"
#include "tests/server/support/TestStore.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;
using velunora::testing::TestStore;

namespace {

// Runs the same checks through the Store interface on the backend that TestStore supplies, going
// through StoreTx for normal work and through Value and Exec for direct SQL. After the basic open,
// rollback and snapshot checks, the last two tests run writers against each other. They rely on
// LockBalance making a second writer wait for the first one's commit, and on SettleOrder reporting
// success to one caller alone.
std::optional<std::int64_t> Learner(Store& store, std::string_view phone) {
    return store.Read([&](StoreTx& tx) { return tx.LearnerByPhone(phone); });
}

// Runs fn(i) on `count` threads at once and waits for them.
template <typename Fn>
void AllAtOnce(int count, Fn fn) {
    // The threads block on a shared future until set_value releases them together; without this
    // gate the first could finish before the last is created, and little would overlap. The lambda
    // captures fn and start by reference, which holds because the threads are joined before this
    // function returns, while i is copied since the loop goes on changing it.
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            start.wait();
            fn(i);
        });
    go.set_value();
    for (auto& thread : threads)
        thread.join();
}

// The folder is declared before the store, so it is built first and removed last, after the store
// has been destroyed.
class StoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    TestStore store{dir.Path()};
};

TEST_F(StoreTest, CreatesTheSchemaOnceAndKeepsDataAcrossOpens) {
    std::int64_t id = store->Write([](StoreTx& tx) { return tx.InsertLearner("+989120000000", 1, 80); });
    store.Reopen();
    EXPECT_EQ(store.Value("SELECT version FROM schema_version"), std::to_string(CurrentSchemaVersion()));
    // A single row shows that reopening did not insert the version a second time.
    EXPECT_EQ(store.Value("SELECT COUNT(*) FROM schema_version"), "1");
    EXPECT_EQ(Learner(store, "+989120000000"), id);
    EXPECT_EQ(store->Read([&](StoreTx& tx) { return tx.Balance(id); }), 80);
}

TEST_F(StoreTest, WriteRollsBackWhenTheFunctionThrows) {
    // A logic_error is thrown here and expected back, so Write must pass the function's own
    // exception on without turning it into another type.
    EXPECT_THROW(store->Write([](StoreTx& tx) {
        tx.InsertLearner("+989120000001", 1, 80);
        throw std::logic_error("halfway");
    }),
                 std::logic_error);
    EXPECT_THROW(store->Write([](StoreTx& tx) {
        std::int64_t learner = tx.InsertLearner("+989120000002", 1, 5);
        // Taking 6 from a balance of 5 would leave -1. The insert before it belongs to the same
        // write and has to vanish too.
        tx.Record({learner, -6, "test", "", 1});
    }),
                 std::runtime_error)
        << "a balance never goes below zero";
    EXPECT_FALSE(Learner(store, "+989120000001"));
    EXPECT_FALSE(Learner(store, "+989120000002"));
}

TEST_F(StoreTest, RefusesASchemaNewerThanItKnows) {
    // The store is closed before the version is changed, so the check under test is the one made
    // by Reopen.
    store.Close();
    store.Exec("UPDATE schema_version SET version = " + std::to_string(CurrentSchemaVersion() + 1));
    EXPECT_THROW(store.Reopen(), std::runtime_error);
}

TEST_F(StoreTest, ReadsRunBesideAnOpenWriteOnTheSnapshotBeforeIt) {
    // "written" announces the uncommitted insert and "read" lets the writer go on to commit. The
    // reading thread waits for the first before it looks, so the row is certain to be pending at
    // that moment.
    std::promise<void> written, read;
    std::future<void> readDone = read.get_future();
    std::thread writer([&] {
        store->Write([&](StoreTx& tx) {
            tx.InsertLearner("+989120000003", 1, 80);
            written.set_value();
            // Commits only once the read has finished: a read queued behind the writer never would.
            readDone.wait_for(std::chrono::seconds(30));
        });
    });
    written.get_future().wait();
    EXPECT_FALSE(Learner(store, "+989120000003")) << "the uncommitted row is not seen";
    read.set_value();
    writer.join();
    EXPECT_TRUE(Learner(store, "+989120000003"));
}

TEST_F(StoreTest, ReadsRefuseToWrite) {
    EXPECT_THROW(store->Read([](StoreTx& tx) { tx.InsertLearner("+989120000004", 1, 80); }),
                 std::runtime_error);
    // Besides throwing, the refused insert must leave nothing behind.
    EXPECT_FALSE(Learner(store, "+989120000004"));
}

TEST_F(StoreTest, ALockedBalanceHoldsOffTheNextWriterUntilTheFirstCommits) {
    std::int64_t learner = store->Write([](StoreTx& tx) { return tx.InsertLearner("+989120000005", 1, 10); });
    std::promise<void> locked, secondLocked;
    std::future<void> second = secondLocked.get_future();
    // A plain bool is enough: the first thread writes it, and this thread reads it after join,
    // which orders the two accesses.
    bool secondCameIn = false;
    std::thread first([&] {
        store->Write([&](StoreTx& tx) {
            tx.LockBalance(learner);
            locked.set_value();
            // Without the lock the second writer would read the balance now and debit it too.
            secondCameIn = second.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
            tx.Record({learner, -1, "chat", "", 2});
        });
    });
    // The second write starts once the lock is known to be held; otherwise it might take the lock
    // first and the test would prove nothing.
    locked.get_future().wait();
    int seen = store->Write([&](StoreTx& tx) {
        // This call waits until the first writer commits, then returns the balance left by it. The
        // first writer sees its 500 ms run out, takes 1 from 10 and commits 9; this one reads 9
        // and leaves 8.
        int balance = tx.LockBalance(learner).value();
        secondLocked.set_value();
        tx.Record({learner, -1, "chat", "", 2});
        return balance;
    });
    first.join();
    EXPECT_FALSE(secondCameIn) << "the second writer read the balance while the first held it";
    EXPECT_EQ(seen, 9) << "the second writer sees the first one's debit";
    EXPECT_EQ(store->Read([&](StoreTx& tx) { return tx.Balance(learner); }), 8);
}

TEST_F(StoreTest, ConcurrentWritersSettleAnOrderOnceAndLoseNoDebit) {
    // The 12 writers take 5 each, 60 together, so even before the order is paid the balance cannot
    // fall below 40 and no debit is refused for lack of credit.
    constexpr int Writers = 12, Debits = 5;
    std::int64_t learner =
        store->Write([](StoreTx& tx) { return tx.InsertLearner("+989120000006", 1, 100); });
    std::int64_t order = store->Write([&](StoreTx& tx) {
        return tx.InsertOrder({learner, "credits_240", 240, 1000, "A1", 1});
    });
    std::atomic<int> settled{0};
    AllAtOnce(Writers, [&](int) {
        for (int i = 0; i < Debits; ++i)
            store->Write([&](StoreTx& tx) {
                tx.LockBalance(learner);
                tx.Record({learner, -1, "chat", "", 2});
            });
        store->Write([&](StoreTx& tx) {
            // Callers that find the order already settled leave without recording a payment.
            // Settlement and credit share one write, so one cannot be kept without the other.
            if (!tx.SettleOrder(order, "paid", 3)) return;
            tx.Record({learner, 240, "payment", "A1", 3});
            ++settled;
        });
    });
    EXPECT_EQ(settled, 1) << "one settlement of the order";
    // With these numbers: 100 - 12 * 5 + 240 = 280.
    const int expected = 100 - Writers * Debits + 240;
    EXPECT_EQ(store->Read([&](StoreTx& tx) { return tx.Balance(learner); }), expected);
    // The opening balance of 100 came with the insert and has no ledger row, so the rows add up to
    // 280 - 100 = 180, which is 240 - 60.
    EXPECT_EQ(store.Value("SELECT SUM(delta) FROM ledger WHERE learner_id = " + std::to_string(learner)),
              std::to_string(expected - 100))
        << "a ledger row for every change";
}

}  // namespace
