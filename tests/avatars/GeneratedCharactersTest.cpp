// The generated characters and fixtures, through the real importer and kind choice: each shipped
// character is driven by the kind it was made for, the small fixtures meet exactly one acceptance rule
// each, the generator is deterministic, and (when setup has fetched it) the Khronos validator finds no
// error in any file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "avatars/ArkitAvatar.h"
#include "avatars/BoneFaceAvatar.h"
#include "avatars/CharacterLoader.h"
#include "avatars/GlbRobotAvatar.h"
#include "avatars/VrmAvatar.h"
#include "avatars/VrmBridge.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/GltfImporter.h"
#include "engine/scene/SkinnedMesh.h"
#include "tests/avatars/AvatarFixtures.h"
#include "tools/make-characters/Characters.h"

namespace tutor {
namespace {

// Each test builds character files in memory, passes their bytes through the asynchronous loader
// run to completion here, and then inspects the avatar component that the loader attached. The
// kind is checked by name first, and a cast to the concrete class then opens up details such as
// bones, clips or morphs. Characters loaded within one test share the fixture's scene and stay in
// it together, so later checks search below the loaded character and not the whole scene. The
// validator test skips the loader: it writes the same bytes to disk and hands them to an external
// Node script.
LoadedCharacter Load(engine::Scene& scene, const std::vector<std::uint8_t>& bytes) {
    auto task = CharacterLoader::LoadAsync(bytes, scene, "test");
    return engine::RunSync(task);
}

class GeneratedCharactersTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetClocks(); }
    // Members are destroyed in reverse order, so the capture outlives the scene and still stands
    // while the scene is torn down.
    engine::LogCapture quiet;
    engine::Scene scene;
};

TEST_F(GeneratedCharactersTest, ShippedCharactersGoToTheirKinds) {
    characters::CharacterFile vela = characters::MakeVela();
    LoadedCharacter v = Load(scene, vela.Bytes);
    ASSERT_NE(v.Avatar, nullptr);
    EXPECT_STREQ(v.Avatar->KindName(), "ArkitAvatar");
    auto* arkit = dynamic_cast<ArkitAvatar*>(v.Avatar);
    ASSERT_NE(arkit->HeadBone(), nullptr);
    // A shape may sit on any of the character's meshes, so the search passes over all of them and
    // one index of 0 or more is enough. A preset or speech shape that no mesh carries would leave
    // that part of the expression without effect.
    for (std::string_view shape : ArkitAvatar::SpeechShapes) {
        bool found = false;
        for (engine::SkinnedMesh* smr : v.Character->GetComponentsInChildren<engine::SkinnedMesh>(true))
            found = found || smr->GetBlendShapeIndex(shape) >= 0;
        EXPECT_TRUE(found) << shape;
    }
    // Neutral is left out; for the other emotions listed, every shape named by the preset must
    // exist on some mesh, whatever its weight.
    for (Emotion e :
         {Emotion::Happy, Emotion::Encouraging, Emotion::Thinking, Emotion::Surprised, Emotion::Concerned})
        for (const auto& [shape, w] : ArkitAvatar::PresetFor(e)) {
            bool found = false;
            for (engine::SkinnedMesh* smr : v.Character->GetComponentsInChildren<engine::SkinnedMesh>(true))
                found = found || smr->GetBlendShapeIndex(shape) >= 0;
            EXPECT_TRUE(found) << shape;
        }
    for (const char* bone :
         {"Head", "Neck", "LeftEye", "RightEye", "LeftArm", "LeftForeArm", "RightArm", "RightForeArm"})
        EXPECT_NE(v.Character->Find(bone), nullptr) << bone;
    // jawOpen is carried by the head, the teeth and the mouth; the blink by the head and the lashes.
    int jawMeshes = 0, blinkMeshes = 0;
    // Each comparison adds 0 or 1, so the totals count meshes and not shapes. Moving only the
    // head's jawOpen would leave the teeth behind, hence the minimum of three meshes.
    for (engine::SkinnedMesh* smr : v.Character->GetComponentsInChildren<engine::SkinnedMesh>(true)) {
        jawMeshes += smr->GetBlendShapeIndex("jawOpen") >= 0;
        blinkMeshes += smr->GetBlendShapeIndex("eyeBlinkLeft") >= 0;
    }
    EXPECT_GE(jawMeshes, 3);
    EXPECT_GE(blinkMeshes, 2);

    characters::CharacterFile mika = characters::MakeMika();
    EXPECT_TRUE(VrmBridge::IsVrm(mika.Bytes));
    LoadedCharacter m = Load(scene, mika.Bytes);
    ASSERT_NE(m.Avatar, nullptr);
    EXPECT_STREQ(m.Avatar->KindName(), "VrmAvatar");
    auto* vrm = dynamic_cast<VrmAvatar*>(m.Avatar);
    ASSERT_NE(vrm->HeadBone(), nullptr);
    engine::Node* eye = m.Character->Find("J_Adj_L_FaceEye");
    // Position() is compared in world space, so the turn counts whichever ancestor it was applied
    // to. The camera stands on the negative z side, which is why the eye must have the smaller z.
    EXPECT_LT(eye->Position().z, vrm->HeadBone()->Position().z);  // turned to face the camera

    LoadedCharacter a = Load(scene, characters::MakeArman().Bytes);
    ASSERT_NE(a.Avatar, nullptr);
    EXPECT_STREQ(a.Avatar->KindName(), "BoneFaceAvatar");
    // Equality with the whole name table means that no face bone of this character went unmatched.
    EXPECT_EQ(dynamic_cast<BoneFaceAvatar*>(a.Avatar)->BoneCount(), BoneFaceAvatar::Names.size());

    LoadedCharacter r = Load(scene, characters::MakeRobo().Bytes);
    ASSERT_NE(r.Avatar, nullptr);
    EXPECT_STREQ(r.Avatar->KindName(), "GlbRobotAvatar");
    auto* robot = dynamic_cast<GlbRobotAvatar*>(r.Avatar);
    for (const char* clip : {"Idle", "Walking", "Running", "Dance", "Wave", "Yes", "No", "ThumbsUp", "Jump"})
        EXPECT_TRUE(robot->Player()->HasClip(clip)) << clip;
    // The getters give blend shape indices, so 0 is a valid result and the test must not ask for
    // more than 0.
    EXPECT_GE(robot->MorphAngry(), 0);
    EXPECT_GE(robot->MorphSurprised(), 0);
    EXPECT_GE(robot->MorphSad(), 0);
}

TEST_F(GeneratedCharactersTest, FixturesMeetOneRuleEach) {
    LoadedCharacter jaw = Load(scene, characters::FixtureJawOpenOnly());
    ASSERT_NE(jaw.Avatar, nullptr);
    EXPECT_STREQ(jaw.Avatar->KindName(), "ArkitAvatar");
    // With a single usable shape name the model is still accepted, so one match is enough for this
    // kind.
    EXPECT_EQ(dynamic_cast<ArkitAvatar*>(jaw.Avatar)->ShapeNameCount(), 1u);

    LoadedCharacter vrm = Load(scene, characters::FixtureVrmMouthAOnly());
    ASSERT_NE(vrm.Avatar, nullptr);
    EXPECT_STREQ(vrm.Avatar->KindName(), "VrmAvatar");
    // Acceptance alone would not show that the mouth works, so the voice is fed and 20 frames, a
    // third of a second at 60 frames per second, are run before the weight is read.
    test::Speak(vrm.Avatar->Voice(), 1);
    test::Step(scene, 20);
    EXPECT_GT(dynamic_cast<VrmAvatar*>(vrm.Avatar)->Current("Fcl_MTH_A"), 30);

    LoadedCharacter bones = Load(scene, characters::FixtureJawAboutMinusZ());
    ASSERT_NE(bones.Avatar, nullptr);
    EXPECT_STREQ(bones.Avatar->KindName(), "BoneFaceAvatar");
    // A jaw that turns about minus z is stored as the positive axis (0, 0, 1) with the sign -1, so
    // direction lives in the sign alone.
    EXPECT_EQ(dynamic_cast<BoneFaceAvatar*>(bones.Avatar)->JawAxis(), engine::Vector3(0, 0, 1));
    EXPECT_EQ(dynamic_cast<BoneFaceAvatar*>(bones.Avatar)->JawSign(), -1);

    LoadedCharacter robot = Load(scene, characters::FixtureIdleOnlyRobot());
    ASSERT_NE(robot.Avatar, nullptr);
    EXPECT_STREQ(robot.Avatar->KindName(), "GlbRobotAvatar");
    EXPECT_EQ(robot.Reasons.size(), 3u);
}

TEST_F(GeneratedCharactersTest, GeneratorIsDeterministic) {
    // Two separate calls are compared byte for byte, so a timestamp, an unseeded random number or
    // an unstable iteration order in the generator would show up here.
    EXPECT_EQ(characters::MakeRobo().Bytes, characters::MakeRobo().Bytes);
    EXPECT_EQ(characters::MakeArman().Bytes, characters::MakeArman().Bytes);
}

TEST_F(GeneratedCharactersTest, KhronosValidatorFindsNoErrors) {
    std::filesystem::path validator = std::filesystem::path(VELUNORA_SOURCE_DIR) / ".cache" / "npm" /
                                      "gltf-validator@2.0.0-dev.3.10" / "package";
    // The order matters: node is only started once the validator's entry script is known to exist.
    // A nonzero status from the shell also covers a node that is not installed.
    if (!std::filesystem::exists(validator / "index.js") ||
        std::system("node --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no gltf-validator (scripts/setup fetches it) or no node";
    // The process id keeps test processes that run at the same time out of each other's directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velunora-validate-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"vela.glb", characters::MakeVela().Bytes},         {"mika.vrm", characters::MakeMika().Bytes},
        {"arman.glb", characters::MakeArman().Bytes},       {"robo.glb", characters::MakeRobo().Bytes},
        {"jaw.glb", characters::FixtureJawOpenOnly()},      {"mouth.vrm", characters::FixtureVrmMouthAOnly()},
        {"bones.glb", characters::FixtureJawAboutMinusZ()}, {"idle.glb", characters::FixtureIdleOnlyRobot()},
    };
    // The script takes the validator's package directory as its first argument; the loop below
    // appends the files to check after it.
    std::string command =
        "node " +
        (std::filesystem::path(VELUNORA_SOURCE_DIR) / "tools/make-characters/validate.mjs").string() + " " +
        validator.string();
    for (const auto& [name, bytes] : files) {
        engine::Files::WriteAtomic(dir / name, bytes);
        command += " " + (dir / name).string();
    }
    int rc = std::system((command + " > " + (dir / "report.txt").string() + " 2>&1").c_str());
    // The report has to be read before the directory is removed, since it lives there and is the
    // text shown when a check fails.
    std::string report = engine::Files::ReadText(dir / "report.txt");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(rc, 0) << report;
    // The exit status alone would also pass a script that checked nothing; this line proves that
    // at least the first file was really reported on.
    EXPECT_NE(report.find("vela.glb: 0 errors"), std::string::npos) << report;
}

}  // namespace
}  // namespace tutor
