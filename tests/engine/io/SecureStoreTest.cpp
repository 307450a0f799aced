// The secure store's file fallback: modes, round trip, delete, key checks, and no value in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/SecureStore.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

namespace {
unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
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
