// The development SMS spool: whole files only, one per message, private to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "server/service/SmsSpool.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;

// Sends messages through SmsSpool into temporary folders and looks at the files that appear. Send
// returns the path a message will have, even when a delay means the file shows up later. The tests
// cover immediate delivery with its permissions, delayed delivery including what the destructor
// does with pending messages, and a folder that cannot be created.
TEST(SmsSpool, EachMessageIsOneNewPrivateFile) {
    TempDir dir;
    SmsSpool spool(dir / "spool/nested");
    // Masking with perms::all drops the set-id and sticky bits, leaving the rwx bits to compare:
    // 0700 for the folder, and 0600 for the files below.
    EXPECT_EQ(std::filesystem::status(dir / "spool/nested").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::set<std::filesystem::path> paths;
    // The texts repeat after ten messages, so messages 0 and 10 are identical and must still get
    // separate files.
    for (int i = 0; i < 20; ++i)
        paths.insert(spool.Send("کد ورود: 12345" + std::to_string(i % 10)));
    EXPECT_EQ(paths.size(), 20u) << "messages sent in the same millisecond keep their own files";

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "spool/nested")) {
        ++files;
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("sms-") && name.ends_with(".txt")) << name;
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // The iterator also returns names starting with a dot, so a leftover hidden file would raise
    // this count.
    EXPECT_EQ(files, 20) << "no temporary files are left behind";
    for (const auto& path : paths)
        EXPECT_TRUE(TempDir::Read(path).starts_with("کد ورود: 12345")) << path;
}

TEST(SmsSpool, DelayedMessagesShowAfterTheirDelayAndNoneIsLostAtShutdown) {
    TempDir dir;
    // Names starting with a dot do not count as delivered.
    auto visibleNames = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "spool"))
            if (!entry.path().filename().string().starts_with(".")) names.insert(entry.path().filename());
        return names;
    };
    std::filesystem::path first, second;
    {
        SmsSpool spool(dir / "spool", std::chrono::milliseconds(150));
        first = spool.Send("code 111111");
        EXPECT_TRUE(visibleNames().empty()) << "on its way, not there yet";
        // Polls with a generous limit of 5 seconds rather than sleeping just over 150 ms, so a
        // slow machine does not fail the test.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (visibleNames().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(visibleNames(), std::set<std::string>{first.filename()});
        EXPECT_EQ(TempDir::Read(first), "code 111111");
        // The scope ends right after this Send, well within the 150 ms delay, so the destructor
        // has to deliver the message.
        second = spool.Send("code 222222");
    }  // shut down before the second one was due
    EXPECT_EQ(visibleNames(), (std::set<std::string>{first.filename(), second.filename()}));
    EXPECT_EQ(TempDir::Read(second), "code 222222");
}

// Folders cannot be created under /proc, even by root, so the constructor throws whichever user
// runs the test.
TEST(SmsSpool, UnwritableFolderFails) {
    EXPECT_THROW(SmsSpool("/proc/velunora-no-such-folder"), std::exception);
}
