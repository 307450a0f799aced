// Which names a published folder gives out: only regular files inside it, however the name is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/service/ServedFolder.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::TempDir;

// Builds a small tree in a temporary folder, with a secret beside the served root and two symlinks
// inside it, then checks which names ResolveInside turns into a path and which give an empty
// result. The second test covers IsSafeId, which judges an id by its characters and length alone.
TEST(ServedFolder, ResolvesOnlyFilesInsideTheFolder) {
    TempDir dir;
    dir.Write("root/a.zip", "a");
    dir.Write("root/sub/b.zip", "b");
    dir.Write("secret.txt", "s");
    std::filesystem::create_symlink(dir / "secret.txt", dir / "root/leak");
    std::filesystem::create_symlink(dir / "root/a.zip", dir / "root/alias.zip");
    auto root = dir / "root";

    // Both sides are compared in canonical form, because a temporary folder may itself sit behind
    // a symlink and a plain path would then differ.
    EXPECT_EQ(ResolveInside(root, "a.zip"), std::filesystem::canonical(root / "a.zip"));
    EXPECT_EQ(ResolveInside(root, "sub/b.zip"), std::filesystem::canonical(root / "sub/b.zip"));
    EXPECT_EQ(ResolveInside(root, "sub/../a.zip"), std::filesystem::canonical(root / "a.zip"));
    EXPECT_EQ(ResolveInside(root, "alias.zip"), std::filesystem::canonical(root / "a.zip"));
    // "leak" has a harmless spelling but its target lies outside the root, so a check on the text
    // of the name would not catch it.
    for (const char* name : {"../secret.txt", "sub/../../secret.txt", "leak", "/etc/passwd", "sub", "", ".",
                             "missing.zip", "../root/a.zip/.."})
        EXPECT_FALSE(ResolveInside(root, name).has_value()) << name;
    EXPECT_FALSE(ResolveInside(dir / "no-such-folder", "a.zip").has_value());
}

TEST(ServedFolder, SafeIdsAreFileNameStems) {
    for (const char* id : {"vela", "stt-parakeet", "tts_kitten2", "A"})
        EXPECT_TRUE(IsSafeId(id)) << id;
    for (const char* id : {"", "a/b", "..", "a.b", "a b", "ü", "a\\b", "x\n"})
        EXPECT_FALSE(IsSafeId(id)) << id;
    EXPECT_TRUE(IsSafeId(std::string(64, 'a')));
    EXPECT_FALSE(IsSafeId(std::string(65, 'a')));
}
