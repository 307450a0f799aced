// File helpers and the data dir: atomic writes, error types, listing, and the default location.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "engine/core/Errors.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

TEST(Files, WriteAtomicReplacesContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string file = dir / "f.txt";
    Files::WriteAtomic(file, std::string_view("first version, long"));
    // The second text is shorter than the first, so leftovers of the old content would show in
    // both the text and the size of 6.
    Files::WriteAtomic(file, std::string_view("second"));
    EXPECT_EQ(Files::ReadText(file), "second");
    EXPECT_EQ(Files::Size(file), 6u);
    // A zero, a byte above 127 and a line feed: values that text handling could cut short or
    // alter.
    std::vector<std::uint8_t> bytes{0, 255, 10};
    Files::WriteAtomic(dir / "b.bin", bytes);
    EXPECT_EQ(Files::ReadBytes(dir / "b.bin"), bytes);
    // Comparing the whole listing is what proves that no temporary file stayed behind.
    EXPECT_EQ(Files::List(dir.Path()), (std::vector<std::string>{"b.bin", "f.txt"}));
}

TEST(Files, ErrorsHaveTheRightTypeAndNameThePath) {
    TempDir dir;
    try {
        Files::ReadText(dir / "missing.txt");
        FAIL();
    } catch (const FileNotFound& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_THROW(Files::WriteAtomic(dir / "no/such/folder/f", std::string_view("x")), FileNotFound);
    EXPECT_THROW(Files::ReadText(dir.Path()), IoError);
    EXPECT_THROW(Files::Size(dir / "missing"), FileNotFound);
    EXPECT_THROW(Files::List(dir / "missing"), FileNotFound);
    if (::geteuid() != 0) {  // root ignores permission bits
        // Mode 0500 lets the owner list and enter the folder but not create files in it.
        Files::CreateDirectories(dir / "locked", 0500);
        EXPECT_THROW(Files::WriteAtomic(dir / "locked/f", std::string_view("x")), AccessDenied);
    }
}

TEST(Files, CreateDeleteAndMove) {
    TempDir dir;
    Files::CreateDirectories(dir / "a/b/c");
    // Creating a folder that already exists is no error.
    Files::CreateDirectories(dir / "a/b/c");
    EXPECT_TRUE(Files::IsDirectory(dir / "a/b/c"));
    Files::WriteAtomic(dir / "a/b/c/f", std::string_view("x"));
    Files::Move(dir / "a/b/c/f", dir / "a/g");
    EXPECT_TRUE(Files::Exists(dir / "a/g"));
    EXPECT_FALSE(Files::Exists(dir / "a/b/c/f"));
    // Delete takes a folder with everything in it and returns whether there was something to
    // remove, hence false the second time below.
    EXPECT_TRUE(Files::Delete(dir / "a"));
    EXPECT_FALSE(Files::Exists(dir / "a"));
    EXPECT_FALSE(Files::Delete(dir / "a"));
}

TEST(DataDir, DefaultFollowsXdgAndSetCreatesOnFirstUse) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied into a string because the setenv calls below may invalidate the pointer from getenv.
    // The pointer itself is only tested for null later, to tell an unset variable from an empty
    // one.
    std::string saved = savedXdg != nullptr ? savedXdg : "";
    ::setenv("XDG_DATA_HOME", "/srv/xdg", 1);
    EXPECT_EQ(DataDir::Default(), "/srv/xdg/velunora");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME is ignored and the default under HOME applies, so HOME has to be
    // set for this line.
    EXPECT_EQ(DataDir::Default(), std::filesystem::path(std::getenv("HOME")) / ".local/share/velunora");
    if (savedXdg != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }

    TempDir dir;
    DataDir::Set(dir / "data");
    // Set only stores the path; the call to Path below creates the folder.
    EXPECT_FALSE(Files::Exists(dir / "data"));
    EXPECT_EQ(DataDir::Path(), dir.Path() / "data");
    EXPECT_TRUE(Files::IsDirectory(dir / "data"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "data").c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
