// velunora-server backup while the server is busy writing: the copy passes its integrity check and holds
// every write acknowledged before the backup began; an existing file is never overwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/io/Sqlite.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace velunora::testing {
namespace {

const std::filesystem::path Server = std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server";

// Three threads keep signing learners in while the backup runs as a separate process on the same
// data folder. Only then is the copy opened and compared with the list of sign-ins.
TEST(Backup, ACopyDuringAWriteBurstHoldsEveryAcknowledgedWrite) {
    // PostgreSQL is backed up with its own tools; this copies the SQLite file.
    if (LiveServer::OnPostgres()) GTEST_SKIP() << "backup copies the SQLite file";
    LiveServer live;
    TempDir out;
    std::mutex mutex;
    std::vector<std::string> acknowledged;  // phones of learners whose sign-in was answered
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&] {
            while (!stop) {
                std::string phone = LiveServer::FreshPhone();
                live.SignIn(phone);
                std::lock_guard lock(mutex);
                // Added only after SignIn() has returned, so the list never runs ahead of what the
                // server has answered.
                acknowledged.push_back(phone);
            }
        });
    }
    while (true) {
        {
            std::lock_guard lock(mutex);
            // Twenty sign-ins make sure that the list to check isn't empty and that the writers
            // are well under way. The lock is released before the sleep so that they can go on
            // adding.
            if (acknowledged.size() >= 20) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<std::string> beforeStart;
    {
        std::lock_guard lock(mutex);
        // Copied before the process starts. Sign-ins answered later may or may not be in the
        // backup, so they aren't checked.
        beforeStart = acknowledged;
    }
    ChildProcess backup(Server,
                        {"backup", (out / "copy.db").string(), "--data", (live.Dir() / "data").string()});
    auto status = backup.WaitForExit(std::chrono::seconds(60));
    // The writers stop only after the backup has ended, so it runs under load throughout. They are
    // joined before the ASSERT below, which may leave the test: destroying a thread that is still
    // joinable ends the program.
    stop = true;
    for (auto& writer : writers)
        writer.join();
    ASSERT_EQ(status, 0) << backup.Output();
    EXPECT_NE(backup.Output().find("backup written to"), std::string::npos) << backup.Output();

    engine::Database copy((out / "copy.db").string());
    EXPECT_TRUE(copy.CheckIntegrity());
    for (const auto& phone : beforeStart) {
        auto row = copy.Prepare("SELECT COUNT(*) FROM learners WHERE phone = ?");
        // The table holds the international form: a phone such as 09123456789 loses its 0 and is
        // looked up as +989123456789.
        row.BindText(1, "+98" + phone.substr(1)).Step();
        EXPECT_EQ(row.Int(0), 1) << phone << " was acknowledged before the backup began";
    }
    // Read and write for the owner and nothing else, since the copy holds learners' phone numbers.
    EXPECT_EQ(std::filesystem::status(out / "copy.db").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ChildProcess again(Server,
                       {"backup", (out / "copy.db").string(), "--data", (live.Dir() / "data").string()});
    EXPECT_EQ(again.WaitForExit(std::chrono::seconds(30)), 1);
    EXPECT_NE(again.Output().find("not overwritten"), std::string::npos) << again.Output();

    // A folder as the target isn't an overwrite, even though the path exists, so this run must
    // succeed.
    ChildProcess intoFolder(Server,
                            {"backup", out.Path().string(), "--data", (live.Dir() / "data").string()});
    EXPECT_EQ(intoFolder.WaitForExit(std::chrono::seconds(30)), 0) << intoFolder.Output();
}

}  // namespace
}  // namespace velunora::testing
