// Zip reading and safe extraction, with small archives made here with libzip.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <utility>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"
#include "engine/io/Zip.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Writes an archive whose entries are (name, content); a name ending in '/' becomes a directory entry.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT in a void helper returns from the helper alone, so after a failure here the
    // calling test still runs on, without a usable archive.
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            // Directory entries take no source, so the content given for a name ending in '/' is
            // ignored.
            ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
            continue;
        }
        // libzip reads the buffer when the archive is closed; entries outlives that.
        zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
        // After a successful add the archive owns the source, so nothing here frees it.
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0)
            << zip_strerror(z);
    }
    // libzip compresses the entries and writes the file during the close, so the archive can be
    // opened by the code under test only after this succeeds.
    ASSERT_EQ(zip_close(z), 0);
}

std::string Read(const fs::path& p) {
    return Files::ReadText(p);
}

// Compares the exact message, because SafeUnzip also throws IoError for other reasons, such as a
// file that is not a zip, and those must not pass as a refused path.
void ExpectUnsafe(const std::string& archive, const std::string& root) {
    try {
        SafeUnzip(archive, root);
        ADD_FAILURE() << "extracted an escaping entry";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "unsafe path in archive");
    }
}

}  // namespace

TEST(Zip, ListsEntriesInArchiveOrderAndReadsThem) {
    TempDir dir;
    std::string big(300000, 'z');  // several read chunks
    MakeZip(dir / "a.zip", {{"b.txt", "bee"}, {"docs/", ""}, {"docs/big.bin", big}, {"a.txt", ""}});
    ZipArchive zip(dir / "a.zip");
    const auto& entries = zip.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Name, "b.txt");
    EXPECT_EQ(entries[0].Size, 3u);
    EXPECT_TRUE(entries[1].IsDirectory);
    EXPECT_EQ(entries[2].Size, big.size());
    // a.txt and docs/ both have no content, so this shows that an empty file is not taken for a
    // directory.
    EXPECT_FALSE(entries[3].IsDirectory);
    EXPECT_EQ(zip.ReadEntry(entries[2]), big);
    zip.ExtractTo(entries[0], dir / "out.txt");
    EXPECT_EQ(Read(dir / "out.txt"), "bee");
}

TEST(Zip, SomethingThatIsNotAZipFailsClearly) {
    TempDir dir;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before ZipArchive opens it.
    std::ofstream(dir / "text.zip") << "this is plain text, not an archive";
    std::ofstream(dir / "empty.zip").close();
    for (const char* name : {"text.zip", "empty.zip"}) {
        try {
            ZipArchive zip(dir / name);
            ADD_FAILURE() << name << " opened";
        } catch (const IoError& e) {
            // The slash binds tighter than the plus, so the path is joined first and then appended
            // to the text.
            EXPECT_EQ(std::string(e.what()), "not a zip archive: " + dir / name);
        }
    }
    // A path that does not exist gives FileNotFound, so callers can tell it from a file that
    // exists but is no archive.
    EXPECT_THROW(ZipArchive(dir / "missing.zip"), FileNotFound);
    EXPECT_THROW(SafeUnzip(dir / "text.zip", dir / "out"), IoError);
}

TEST(SafeUnzip, ExtractsNestedFilesCreatingFoldersAndReplacingFiles) {
    TempDir dir;
    // The last two names hold "." and ".." parts that stay under the root once resolved:
    // model/sub/./x.bin lands in model/sub/x.bin, and a/../top.json in top.json.
    MakeZip(dir / "pack.zip",
            {{"model/", ""}, {"model/tokens.txt", "t"}, {"model/sub/./x.bin", "x"}, {"a/../top.json", "{}"}});
    fs::create_directories(dir.Path() / "root/model");
    // The old text is longer than the one-byte replacement, so writing over it without truncating
    // would leave a tail and fail the comparison below.
    std::ofstream(dir / "root/model/tokens.txt") << "old content that is longer";
    // Four entries give 3, because the result counts files and model/ is a directory.
    EXPECT_EQ(SafeUnzip(dir / "pack.zip", dir / "root/"), 3u);  // a trailing separator changes nothing
    EXPECT_EQ(Read(dir / "root/model/tokens.txt"), "t");
    EXPECT_EQ(Read(dir / "root/model/sub/x.bin"), "x");
    EXPECT_EQ(Read(dir / "root/top.json"), "{}");
    // No folder "a" appears: the name a/../top.json is resolved before folders are made for it.
    EXPECT_EQ(Files::List(dir / "root"), (std::vector<std::string>{"model", "top.json"}));
}

TEST(SafeUnzip, ReplacesASymlinkInsteadOfWritingThroughIt) {
    TempDir dir;
    std::ofstream(dir / "outside.txt") << "keep";
    fs::create_directories(dir.Path() / "root");
    // The link has the same name as the archive's entry and points at a file outside the root, so
    // opening it for writing would change outside.txt.
    fs::create_symlink(dir.Path() / "outside.txt", dir.Path() / "root/link.txt");
    MakeZip(dir / "s.zip", {{"link.txt", "new"}});
    SafeUnzip(dir / "s.zip", dir / "root");
    EXPECT_EQ(Read(dir / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "root/link.txt"));
    EXPECT_EQ(Read(dir / "root/link.txt"), "new");
}

TEST(SafeUnzip, EscapingEntriesFailAndWriteNothingOutsideTheRoot) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> insideAfter;  // what the root holds when the failure stops extraction
    };
    // Entries are handled in archive order, so in the first case ok.txt is already written when
    // the second entry fails, and late.txt is never reached. a/b/../../../evil.txt goes two
    // folders down and three up, ending one above the root. "root2" begins with the text "root",
    // so a plain string prefix check would let it through. "a/.." resolves to the root, which
    // cannot be written as a file.
    const Case cases[] = {
        {"parent", {{"ok.txt", "1"}, {"../evil.txt", "x"}, {"late.txt", "2"}}, {"ok.txt"}},
        {"deep parent", {{"a/b/../../../evil.txt", "x"}}, {}},
        {"absolute", {{"/tmp/velunora-evil-absolute.txt", "x"}}, {}},
        {"sibling with common prefix", {{"../root2/evil.txt", "x"}}, {}},
        {"the root itself", {{"a/..", "x"}}, {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir.Path() / "root");
        MakeZip(dir / "bad.zip", c.entries);
        ExpectUnsafe(dir / "bad.zip", dir / "root");
        EXPECT_EQ(Files::List(dir / "root"), c.insideAfter) << c.name;
        // A file that escaped by one level, or a new root2 folder, would show up in this listing
        // beside the archive and the root.
        EXPECT_EQ(Files::List(dir.Path()), (std::vector<std::string>{"bad.zip", "root"})) << c.name;
        // The absolute path lies outside the temporary folder, so the listing above cannot notice
        // it.
        EXPECT_FALSE(fs::exists("/tmp/velunora-evil-absolute.txt")) << c.name;
    }
}

TEST(SafeUnzip, DirectoryOnlyArchiveWritesNoFiles) {
    TempDir dir;
    MakeZip(dir / "dirs.zip", {{"a/", ""}, {"a/b/", ""}});
    fs::create_directories(dir.Path() / "root");
    // The result counts files, so two directory entries give 0.
    EXPECT_EQ(SafeUnzip(dir / "dirs.zip", dir / "root"), 0u);
    // List names folders too, even empty ones, as "root" in the tests above shows. An empty result
    // therefore means that directory entries alone create nothing.
    EXPECT_TRUE(Files::List(dir / "root").empty());
}

TEST(SafeUnzip, NeverFollowsALinkInsideTheRoot) {
    TempDir dir;
    fs::create_directories(dir.Path() / "elsewhere");
    fs::create_directories(dir.Path() / "root");
    // Here the link is a folder on the way to the file, not the file itself. Unlike a link in the
    // file's own place, which is replaced, this one makes the extraction fail.
    fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "root/models");
    MakeZip(dir / "s.zip", {{"models/evil.txt", "x"}, {"models/deeper/evil.txt", "x"}});
    ExpectUnsafe(dir / "s.zip", dir / "root");
    EXPECT_TRUE(Files::List(dir / "elsewhere").empty()) << "written through the link";
}

TEST(SafeUnzip, AnArchiveThatExpandsTooMuchStopsWithoutKeepingTheEntry) {
    TempDir dir;
    fs::create_directories(dir.Path() / "root");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        UnzipLimits limits;
        std::vector<std::string> kept;
    };
    UnzipLimits small;
    small.MaxTotalBytes = 100;
    small.MaxEntryBytes = 60;
    // The ratio case runs on the default limits with 8 MiB of zeros, which compress to a tiny
    // fraction of that. In the entry case 61 bytes pass the 60 allowed for one entry. In the total
    // case both files fit on their own, but 50 + 51 = 101 passes 100, so a.bin stays and b.bin
    // does not.
    const Case cases[] = {
        {"ratio", {{"ok.txt", "fine"}, {"zeros.bin", std::string(8 << 20, '\0')}}, {}, {"ok.txt"}},
        {"entry", {{"a.bin", std::string(61, 'a')}}, small, {}},
        {"total", {{"a.bin", std::string(50, 'a')}, {"b.bin", std::string(51, 'b')}}, small, {"a.bin"}},
    };
    for (const Case& c : cases) {
        // Removes what the previous case kept, since the listing below must show this case's files
        // alone. MakeZip likewise truncates the archive it finds.
        fs::remove_all(dir.Path() / "root");
        MakeZip(dir / "bomb.zip", c.entries);
        try {
            SafeUnzip(dir / "bomb.zip", dir / "root", c.limits);
            ADD_FAILURE() << c.name << ": extracted";
        } catch (const IoError& e) {
            // rfind with position 0 can match only at the start, so this tests the prefix and
            // leaves the rest of the message free.
            EXPECT_EQ(std::string(e.what()).rfind("archive expands too much: ", 0), 0u)
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(Files::List(dir / "root"), c.kept) << c.name;
    }
    // A file that compresses well but is small, and an archive within the limits, unpack.
    MakeZip(dir / "fine.zip", {{"zeros.bin", std::string(900 << 10, '\0')}, {"a.bin", std::string(50, 'a')}});
    // root2 does not exist yet, so the extraction also has to create its own root.
    EXPECT_EQ(SafeUnzip(dir / "fine.zip", dir / "root2"), 2u);
}
