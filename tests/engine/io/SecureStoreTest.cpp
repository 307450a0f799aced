// The secure store's file fallback: modes, round trip, delete, key checks, and no value in the log; the
// Secret Service client loaded only when a session bus is there to ask.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/SecureStore.h"
#include "tests/engine/io/TempDir.h"
#include "tests/support/ChildProcess.h"

using namespace engine;

namespace {
unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

constexpr const char* BusDaemon = "/usr/bin/dbus-daemon";

bool SecretClientLoaded() {
    return ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

// Uses a store with a session bus of its own (a private dbus-daemon, which offers no Secret Service) or
// none at all, and checks the client library was loaded exactly when there was a bus, the value went to
// the file, and the log gives the reason. Empty when all held, else what did not.
std::string CheckStore(bool withBus, const std::string& reason) {
    TempDir dir, runtime;
    ::unsetenv("DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    std::optional<velunora::testing::ChildProcess> daemon;
    if (withBus) {
        const std::string socket = runtime / "bus";
        daemon.emplace(BusDaemon, std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                                           "--address=unix:path=" + socket});
        for (int i = 0; i < 500 && !Files::Exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Files::Exists(socket)) return "no bus came up: " + daemon->Output();
    }
    if (SecretClientLoaded()) return "the client was loaded before the store was used";
    LogCapture log;
    SecureStore store(dir.Path());
    if (SecretClientLoaded()) return "making a store loaded the client";
    store.Set("tutor_token", "value");
    if (store.Get("tutor_token") != "value") return "the value did not come back";
    if (!Files::Exists(dir / "secure/tutor_token")) return "the value is not in the file";
    if (SecretClientLoaded() != withBus)
        return withBus ? "the client was never loaded" : "the client was loaded";
    if (!log.Contains(reason, LogLevel::Info)) return "the log does not say '" + reason + "'";
    return "";
}

// Which libraries a process has loaded, and what the store once found, is only known in a fresh
// process: each case runs in a child that starts the test binary again and answers by its exit code.
[[noreturn]] void CheckStoreAndExit(bool withBus, const std::string& reason) {
    const std::string failure = CheckStore(withBus, reason);
    std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
    std::exit(failure.empty() ? 0 : 1);
}
}  // namespace

TEST(SecureStore, FileFallbackKeepsTheTokenPrivate) {
    TempDir dir;
    LogCapture log;
    SecureStore store(dir.Path(), SecureStore::Backend::FileOnly);
    EXPECT_FALSE(store.UsesSecretService());
    EXPECT_FALSE(store.Get("tutor_token").has_value());
    store.Set("tutor_token", "s3cr3t-value");
    EXPECT_EQ(Mode(dir / "secure"), 0700u);
    EXPECT_EQ(Mode(dir / "secure/tutor_token"), 0600u);
    EXPECT_EQ(store.Get("tutor_token"), "s3cr3t-value");
    store.Set("tutor_token", "second");
    EXPECT_EQ(SecureStore(dir.Path(), SecureStore::Backend::FileOnly).Get("tutor_token"), "second");
    EXPECT_EQ(Files::List(dir / "secure"), std::vector<std::string>{"tutor_token"});  // no temp files left
    store.Delete("tutor_token");
    EXPECT_FALSE(store.Get("tutor_token").has_value());
    store.Delete("tutor_token");
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("second"), std::string::npos) << line.text;
    }
}

TEST(SecureStore, TightensALooseFolderAndRejectsKeysThatArePaths) {
    TempDir dir;
    Files::CreateDirectories(dir / "secure", 0755);
    ::chmod((dir / "secure").c_str(), 0755);
    SecureStore store(dir.Path(), SecureStore::Backend::FileOnly);
    store.Set("k", "v");
    EXPECT_EQ(Mode(dir / "secure"), 0700u);
    for (const char* key : {"", "../settings.db", "a/b", ".hidden", "x y"})
        EXPECT_THROW(store.Set(key, "v"), std::invalid_argument) << key;
    EXPECT_FALSE(Files::Exists(dir / "settings.db"));
}

TEST(SecureStore, AutoFallsBackToFilesWhenNoSecretServiceAnswers) {
    TempDir dir;
    SecureStore store(dir.Path());
    // Whichever backend answers, the value comes back; without a Secret Service it lands in the file.
    store.Set("probe_key", "value");
    EXPECT_EQ(store.Get("probe_key"), "value");
    EXPECT_EQ(Files::Exists(dir / "secure/probe_key"), !store.UsesSecretService());
    store.Delete("probe_key");
    EXPECT_FALSE(store.Get("probe_key").has_value());
}

TEST(SecureStore, WithoutASessionBusTheClientIsNeverLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckStoreAndExit(false, "no session bus; using files"), ::testing::ExitedWithCode(0), "ok");
}

TEST(SecureStore, ABusWithoutASecretServiceLoadsTheClientAndFallsBackToFiles) {
    if (!Files::Exists(BusDaemon)) GTEST_SKIP() << "needs " << BusDaemon;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckStoreAndExit(true, "no Secret Service ("), ::testing::ExitedWithCode(0), "ok");
}
