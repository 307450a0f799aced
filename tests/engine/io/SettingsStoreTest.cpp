// The settings store: kinds, reopen after save, unsaved writes, and damaged files moved aside.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/SettingsStore.h"
#include "engine/io/Sha256.h"
#include "engine/io/Sqlite.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

namespace {
// Drives the settings store through real database files in temporary folders: values by kind, what
// a save makes visible to a second connection, and how an unusable file is replaced. Writes stay
// pending until Save or the destructor, so the tests use scopes to decide when a store closes
// before the file is opened again. CorruptCopies lists the files moved aside by their name prefix,
// and hashes taken before and after show that their contents survived.
std::vector<std::string> CorruptCopies(const TempDir& dir) {
    std::vector<std::string> found;
    for (const std::string& name : Files::List(dir.Path()))
        if (name.rfind("settings.db.corrupt-", 0) == 0) found.push_back(name);
    return found;
}
}  // namespace

TEST(SettingsStore, TextAndIntValuesWithDefaultsHasAndDelete) {
    TempDir dir;
    SettingsStore s(dir / "settings.db");
    EXPECT_EQ(s.GetText("theme", "dark"), "dark");
    EXPECT_EQ(s.GetInt("server_default_v2", 7), 7);
    EXPECT_FALSE(s.Has("theme"));
    s.SetText("theme", "light");
    s.SetInt("server_default_v2", 1);
    s.SetText("empty", "");
    EXPECT_EQ(s.GetText("theme"), "light");
    EXPECT_EQ(s.GetInt("server_default_v2"), 1);
    EXPECT_TRUE(s.Has("empty"));
    // A stored empty string is a value, so the fallback is not used.
    EXPECT_EQ(s.GetText("empty", "fallback"), "");
    // A key of the other kind reads as the fallback; setting it replaces the kind.
    EXPECT_EQ(s.GetInt("theme", -1), -1);
    EXPECT_EQ(s.GetText("server_default_v2", "none"), "none");
    s.SetInt("theme", 3);
    EXPECT_EQ(s.GetInt("theme"), 3);
    // Setting the int replaced the text, so the earlier "light" is not left behind to be read.
    EXPECT_EQ(s.GetText("theme", "gone"), "gone");
    s.Delete("theme");
    EXPECT_FALSE(s.Has("theme"));
    s.Delete("never-there");
    // The quotes and SQL in the key and value must come back unchanged; the calls that follow also
    // need the table to be still there.
    s.SetText("quote'key", "x'); DROP TABLE settings; --");
    EXPECT_EQ(s.GetText("quote'key"), "x'); DROP TABLE settings; --");
    // The cast comes before the shift, since shifting a 32-bit int by 50 would be undefined.
    s.SetInt("big", std::int64_t(1) << 50);
    EXPECT_EQ(s.GetInt("big"), std::int64_t(1) << 50);
}

TEST(SettingsStore, SavedValuesSurviveReopenAndAnotherConnectionSeesThem) {
    TempDir dir;
    {
        // The inner scope ends the store's life before the reopen below, so its destructor has
        // saved by then.
        SettingsStore s(dir / "settings.db");
        s.SetText("tutor_url", "https://example.org");
        s.SetInt("models_skipped", 1);
        s.Save();
        s.SetText("after_save", "kept by the closing save");
        // Deleting a saved key and setting it again before the next save must leave the last
        // value, 2.
        s.Delete("models_skipped");
        s.SetInt("models_skipped", 2);
        s.Save();
        // Another process reads what Save made durable.
        Database reader(dir / "settings.db");
        Statement q = reader.Prepare("SELECT count(*) FROM settings");
        ASSERT_TRUE(q.Step());
        // The three rows are tutor_url, after_save and models_skipped.
        EXPECT_EQ(q.Int(0), 3);
        s.SetText("unsaved", "saved by the destructor");
    }
    SettingsStore again(dir / "settings.db");
    EXPECT_EQ(again.GetText("tutor_url"), "https://example.org");
    EXPECT_EQ(again.GetInt("models_skipped"), 2);
    EXPECT_EQ(again.GetText("after_save"), "kept by the closing save");
    EXPECT_EQ(again.GetText("unsaved"), "saved by the destructor");
    EXPECT_TRUE(CorruptCopies(dir).empty());
}

TEST(SettingsStore, UnsavedWritesAreInvisibleToOtherReaders) {
    TempDir dir;
    SettingsStore s(dir / "settings.db");
    s.SetText("pending_order", "17");
    Database reader(dir / "settings.db");
    Statement q = reader.Prepare("SELECT count(*) FROM settings");
    ASSERT_TRUE(q.Step());
    // The query already works, so the table exists once the store is made; just the pending row is
    // not visible.
    EXPECT_EQ(q.Int(0), 0);
    // Without the reset, the next Step would carry on with the finished count instead of running
    // the query again and seeing the saved row.
    q.Reset();
    s.Save();
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 1);
}

TEST(SettingsStore, DamagedFilesAreMovedAsideWithAWarningAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& file);
    };
    const Case cases[] = {
        {"not a database", [](const std::string& f) { std::ofstream(f) << std::string(8192, '\x5a'); }},
        {"foreign table",
         [](const std::string& f) {
             // A healthy SQLite file, but its settings table has other columns. It is moved aside
             // like a broken one.
             Database db(f);
             db.Exec("CREATE TABLE settings(name TEXT, value BLOB)");
         }},
        {"torn pages",
         [](const std::string& f) {
             {
                 // With WAL off the pages are written to the main file, which is the one
                 // overwritten below.
                 Database db(f, Database::Options{.wal = false});
                 db.Exec(
                     "CREATE TABLE settings(key TEXT PRIMARY KEY, kind TEXT NOT NULL, text TEXT, int "
                     "INTEGER)");
                 db.Exec("CREATE TABLE filler(x TEXT)");
                 // Each row holds 400 hex characters, about 80 KB in all, so there are plenty of
                 // pages after the header page.
                 for (int i = 0; i < 200; ++i)
                     db.Exec("INSERT INTO filler VALUES(hex(randomblob(200)))");
             }
             // Scribble over the b-tree pages after the header page.
             std::fstream file(f, std::ios::in | std::ios::out | std::ios::binary);
             // With 4096-byte pages this starts 100 bytes into the second page, and the 6000 bytes
             // run on into the third. The header page stays whole, so the file still looks like a
             // database.
             file.seekp(4096 + 100);
             file << std::string(6000, '\x01');
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string file = dir / "settings.db";
        c.damage(file);
        // The hash is taken before the store opens the file, to compare with the copy moved aside.
        std::string original = Sha256::HexOfFile(file);
        // The capture must exist before the store, because the warning is logged while the store
        // is being made.
        LogCapture log;
        SettingsStore s(file);
        EXPECT_TRUE(log.Contains("moved it aside as settings.db.corrupt-")) << c.name;
        auto copies = CorruptCopies(dir);
        ASSERT_EQ(copies.size(), 1u) << c.name;
        EXPECT_EQ(Sha256::HexOfFile(dir / copies[0]), original) << c.name;  // not touched, not overwritten
        EXPECT_FALSE(s.Has("anything"));
        s.SetText("theme", "kids");
        s.Save();
        EXPECT_EQ(SettingsStore(file).GetText("theme"), "kids") << c.name;
    }
}

TEST(SettingsStore, SecondDamagedFileInTheSameSecondGetsItsOwnName) {
    TempDir dir;
    std::string file = dir / "settings.db";
    for (int round = 0; round < 2; ++round) {
        // The round number makes the two files differ, so the hashes can tell them apart. The
        // second round overwrites the fresh database left by the first.
        std::ofstream(file) << "garbage " << round << std::string(4096, ' ');
        LogCapture log;
        SettingsStore s(file);
    }
    auto copies = CorruptCopies(dir);
    ASSERT_EQ(copies.size(), 2u);
    // Different hashes show that the second copy did not replace the first.
    EXPECT_NE(Sha256::HexOfFile(dir / copies[0]), Sha256::HexOfFile(dir / copies[1]));
}
