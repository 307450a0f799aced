// Telling VRM from GLB by the bytes, and the kind chosen for the real-world models beside the
// repository (skipped when they are absent).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "avatars/CharacterLoader.h"
#include "avatars/VrmBridge.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/scene/Scene.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

// One half of these tests feeds hand-made GLB bytes to the VRM check, and the other loads model
// files from disk and compares the kind, the warning and what is left in the scene. The helper
// lays out a 20-byte header with the magic at 0 and the length of the JSON chunk at 12, then the
// JSON itself; the other header fields stay zero. Padding with spaces up to a requested total lies
// beyond the stored chunk length, so it changes the size of the file but not the JSON.
std::vector<std::uint8_t> Container(const std::string& json, std::size_t total = 0) {
    std::vector<std::uint8_t> b(20, 0);
    std::memcpy(b.data(), "glTF", 4);
    std::uint32_t n = std::uint32_t(json.size());
    std::memcpy(b.data() + 12, &n, 4);
    b.insert(b.end(), json.begin(), json.end());
    if (b.size() < total) b.resize(total, ' ');
    return b;
}

TEST(VrmBridgeTest, IsVrmReadsTheFirstChunk) {
    // The word must stand between plain quotes, as a key or as a value. In \"VRM\" a backslash
    // comes before the closing quote, so it does not match. {"VRM":1} gives only 20 + 9 = 29 bytes
    // and is padded to 39 and 40 to test both sides of the minimum size.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool vrm;
    } cases[] = {
        {"extension key", Container(R"({"extensions":{"VRM":{}},"asset":{"version":"2.0"}})"), true},
        {"a string value that is VRM", Container(R"({"asset":{"generator":"x","n":"VRM"}})"), true},
        {"escaped quotes inside a value", Container(R"({"asset":{"generator":"say \"VRM\" here"}})", 60),
         false},
        {"plain glTF", Container(R"({"asset":{"version":"2.0","generator":"VRM-less"}})"), false},
        {"39 bytes", Container(R"({"VRM":1})", 39), false},
        {"40 bytes", Container(R"({"VRM":1})", 40), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrmBridge::IsVrm(c.bytes), c.vrm) << c.name;

    // The length is clamped to the bytes there; the magic and chunk type are not checked.
    std::vector<std::uint8_t> lying = Container(R"({"extensions":{"VRM":{}}})");
    std::uint32_t huge = 1u << 30;
    std::memcpy(lying.data() + 12, &huge, 4);
    std::memcpy(lying.data(), "nope", 4);
    EXPECT_TRUE(VrmBridge::IsVrm(lying));
    // The length is taken as signed: read as unsigned, -5 would be 4294967291 and would be clamped
    // like the huge value above instead of throwing.
    std::int32_t negative = -5;
    std::memcpy(lying.data() + 12, &negative, 4);
    EXPECT_THROW(VrmBridge::IsVrm(lying), std::runtime_error);
}

std::filesystem::path External() {
    return std::filesystem::path(VELUNORA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "external";
}

TEST(CharacterLoaderTest, RealWorldModelsGoToTheKindTheirContentCallsFor) {
    if (!std::filesystem::is_directory(External())) GTEST_SKIP() << "no external fixtures";
    test::ResetClocks();
    struct Case {
        const char* file;
        const char* kind;  // empty: no kind takes it
        const char* warning;
    } cases[] = {
        {"RobotExpressive.glb", "GlbRobotAvatar", ""},
        {"facecap.glb", "ArkitAvatar", ""},
        {"cryptovoxels.vrm", "", "VRM has no usable face blendshapes: x"},
        {"Fox.glb", "", "glTF has neither ARKit morphs, face bones nor an Idle animation: x"},
        {"AnimatedMorphCube.glb", "", "glTF has neither ARKit morphs, face bones nor an Idle animation: x"},
    };
    engine::LogCapture quiet;
    for (const Case& c : cases) {
        // A fresh scene for each model lets the root count show exactly what this one load left
        // behind.
        engine::Scene scene;
        auto bytes = engine::Files::ReadBytes(External() / c.file);
        auto task = CharacterLoader::LoadAsync(bytes, scene, "x");
        LoadedCharacter loaded = engine::RunSync(task);
        // An empty kind starts with the terminating zero, which selects the rejection branch.
        if (*c.kind) {
            ASSERT_NE(loaded.Avatar, nullptr) << c.file;
            EXPECT_STREQ(loaded.Avatar->KindName(), c.kind) << c.file;
            EXPECT_EQ(loaded.Character->Name(), "Character");
            EXPECT_EQ(scene.Roots().size(), 1u) << c.file;
        } else {
            EXPECT_EQ(loaded.Avatar, nullptr) << c.file;
            EXPECT_EQ(loaded.Warning, c.warning) << c.file;
            // A model that no kind takes must leave no nodes in the scene, only the warning, which
            // ends with the name given to the loader.
            EXPECT_TRUE(scene.Roots().empty()) << c.file;
        }
    }
}

}  // namespace
}  // namespace tutor
