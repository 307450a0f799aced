// The ARKit kind: which models it takes, the camera, the jaw opening through the vowel cycle at the
// start of speech, presets easing in and out, and shapes shared by several meshes.
#include <gtest/gtest.h>

#include "avatars/ArkitAvatar.h"
#include "engine/core/Log.h"
#include "engine/scene/Camera.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

using engine::Node;

// Each test builds a model in the scene, attaches an avatar and steps frames. The clocks and
// random sequence restart before each test, because the expectations depend on exact frame counts
// and on when blinks fall.
class ArkitAvatarTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetClocks(); }

    // Returns null when Init refuses the model. The scene's node holds the component, so callers
    // must not delete the pointer. After a successful Init the model hangs below the new Character
    // node.
    ArkitAvatar* Attach(Node& model) {
        auto* avatar = scene.CreateNode("Character").AddComponent<ArkitAvatar>();
        if (!avatar->Init(model)) return nullptr;
        return avatar;
    }

    engine::Scene scene;
};

TEST_F(ArkitAvatarTest, AcceptsAModelWhoseOnlyShapeIsJawOpenAndFramesWithoutAHead) {
    Node& model = scene.CreateNode("Model");
    engine::SkinnedMesh& face = test::FaceMesh(model, "Face", {"jawOpen"});
    engine::LogCapture log;
    ArkitAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(model.Parent(), &avatar->GetNode());
    EXPECT_TRUE(log.Contains("ARKIT head=none eyeDz=n/a", engine::LogLevel::Info));
    // The model has the jawOpen shape but no jaw bone, so this flag speaks of the bone.
    EXPECT_TRUE(log.Contains("jaw=False", engine::LogLevel::Info));

    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    EXPECT_EQ(camera->GetNode().Position(), engine::Vector3(0, 1.62f, -1.85f));
    EXPECT_FLOAT_EQ(camera->FieldOfView, 24);

    avatar->SetEmotion(Emotion::Happy, 1);  // its shapes are missing: ignored
    test::Step(scene, 10);
    EXPECT_LT(face.GetBlendShapeWeight(0), 0.01f);
    test::Speak(avatar->Voice(), 2);
    test::Step(scene, 30);
    // Mesh weights run from 0 to 100, whereas Current() gives the same shapes from 0 to 1.
    EXPECT_GT(face.GetBlendShapeWeight(0), 20);  // the mouth opens with speech
    avatar->Voice()->Stop();
    test::Step(scene, 60);
    EXPECT_LT(face.GetBlendShapeWeight(0), 0.5f);
}

TEST_F(ArkitAvatarTest, RejectsAModelWithoutJawOpen) {
    Node& model = scene.CreateNode("Model");
    // Shape names are matched by case: "jawopen" does not stand in for "jawOpen", and other face
    // shapes alone are not enough.
    test::FaceMesh(model, "Face", {"mouthSmileLeft", "eyeBlinkLeft", "jawopen"});
    EXPECT_EQ(Attach(model), nullptr);
}

TEST_F(ArkitAvatarTest, JawTargetFollowsTheVowelQuartersAtTheStartOfSpeech) {
    Node& model = scene.CreateNode("Model");
    engine::SkinnedMesh& face = test::FaceMesh(
        model, "Face", {"jawOpen", "mouthStretchLeft", "mouthStretchRight", "mouthFunnel", "mouthPucker"});
    ArkitAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    // The test steps 34 + 60 + 40 = 134 frames, about 2.2 s, so a voice of 3 s is still playing at
    // the last check.
    test::Speak(avatar->Voice(), 3);
    // Phase advances 7/60 per frame: quarters [0,1) = frames 1..8, [1,2) 9..17, [2,3) 18..25, [3,4] 26..34.
    float maxStretchEarly = 0, maxFunnelEarly = 0;
    // The weights are checked after each frame and their maximum kept, so even a brief movement of
    // the wrong shape fails. Frame 8 has phase 56/60 ≈ 0.93 and frame 9 has 1.05, which is why the
    // loop ends at 8.
    for (int frame = 1; frame <= 8; ++frame) {
        test::Step(scene);
        maxStretchEarly = std::max(maxStretchEarly, face.GetBlendShapeWeight(1));
        maxFunnelEarly = std::max(maxFunnelEarly, face.GetBlendShapeWeight(3));
    }
    EXPECT_EQ(maxStretchEarly, 0);  // only the jaw opens in the first quarter
    EXPECT_EQ(maxFunnelEarly, 0);
    float jawAfterFirstQuarter = avatar->Current("jawOpen");
    EXPECT_GT(jawAfterFirstQuarter, 0.3f);
    test::Step(scene, 9);  // second quarter: stretch
    EXPECT_GT(face.GetBlendShapeWeight(1), 5);
    EXPECT_EQ(face.GetBlendShapeWeight(1), face.GetBlendShapeWeight(2));
    EXPECT_EQ(face.GetBlendShapeWeight(3), 0);
    test::Step(scene, 8);  // third: funnel
    EXPECT_GT(face.GetBlendShapeWeight(3), 5);
    EXPECT_EQ(face.GetBlendShapeWeight(4), 0);
    test::Step(scene, 9);  // fourth: pucker
    EXPECT_GT(face.GetBlendShapeWeight(4), 5);

    // With a steady loud voice, f = clamp01(mouthOpen · 2.2) = 1: jaw targets 0.85 then 0.55.
    test::Step(scene, 60 * 1);
    EXPECT_GT(avatar->MouthOpen(), 0.99f);
    // A full cycle of four quarters takes 4 / (7/60) ≈ 34 frames, so 40 frames take in both the
    // widest and the narrowest jaw wherever in the cycle they start.
    float lo = 1, hi = 0;
    for (int i = 0; i < 40; ++i) {
        test::Step(scene);
        lo = std::min(lo, avatar->Current("jawOpen"));
        hi = std::max(hi, avatar->Current("jawOpen"));
    }
    EXPECT_NEAR(hi, 0.85f, 0.1f);
    // The jaw eases towards its targets and lags behind them, so the low point is given a band
    // around 0.55 that stays clear of 0.85.
    EXPECT_GT(lo, 0.5f);
    EXPECT_LT(lo, 0.75f);
}

TEST_F(ArkitAvatarTest, SilentJawReturnsToThePresetAndSmilesEaseOut) {
    Node& model = scene.CreateNode("Model");
    engine::SkinnedMesh& face =
        test::FaceMesh(model, "Face", {"jawOpen", "mouthSmileLeft", "cheekSquintLeft"});
    ArkitAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    avatar->SetEmotion(Emotion::Surprised, 1);
    test::Step(scene, 120);
    // Nothing is playing, so the jaw settles on the preset's own value. Intensity scales it: 0.22
    // at 1 becomes 0.22 · 0.5 = 0.11 below.
    EXPECT_NEAR(avatar->Current("jawOpen"), 0.22f, 0.005f);
    avatar->SetEmotion(Emotion::Surprised, 0.5f);
    test::Step(scene, 120);
    EXPECT_NEAR(avatar->Current("jawOpen"), 0.11f, 0.005f);

    avatar->SetEmotion(Emotion::Happy, 1);
    test::Step(scene, 120);
    EXPECT_NEAR(face.GetBlendShapeWeight(1), 70, 0.5f);
    EXPECT_NEAR(face.GetBlendShapeWeight(2), 30, 0.5f);
    avatar->SetEmotion(Emotion::Neutral, 1);
    test::Step(scene, 1);
    // One frame at rate 9 takes 1 - e^(-9/60) ≈ 14 % of the way: no jump.
    EXPECT_NEAR(face.GetBlendShapeWeight(1), 70 * std::exp(-9.0f / 60), 0.6f);
    // Two more seconds at rate 9 leave a factor of e^(-18), so practically nothing of the smile
    // remains.
    test::Step(scene, 120);
    EXPECT_LT(face.GetBlendShapeWeight(1), 0.1f);
}

TEST_F(ArkitAvatarTest, EveryMeshWithAShapeMovesAndTheJawBoneFollows) {
    Node& model = scene.CreateNode("Model");
    engine::SkinnedMesh& head = test::FaceMesh(model, "Head_Mesh", {"jawOpen", "eyeBlinkLeft"});
    engine::SkinnedMesh& lashes = test::FaceMesh(model, "Lashes", {"eyeBlinkLeft"});
    Node& jaw = model.CreateChild("CC_Base_JawRoot");
    test::FaceMesh(model, "CC_Base_Cornea", {"jawOpen"});
    ArkitAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    // The cornea mesh is switched off at set-up even though it carries jawOpen.
    EXPECT_FALSE(model.Find("CC_Base_Cornea")->GetComponent<engine::SkinnedMesh>()->Enabled);
    float most = 0;
    for (int i = 0; i < 60 * 3; ++i) {
        test::Step(scene);
        // The blink is shape 1 on the head but shape 0 on the lashes, so shapes have to be found
        // by name in each mesh. The two must agree in every frame, or the lashes would part from
        // the lids.
        EXPECT_EQ(head.GetBlendShapeWeight(1), lashes.GetBlendShapeWeight(0));
        most = std::max(most, lashes.GetBlendShapeWeight(0));
    }
    EXPECT_GT(most, 30);  // the first blink, 2 s after set-up

    avatar->SetEmotion(Emotion::Surprised, 1);
    test::Step(scene, 120);
    float angle = engine::Quaternion::Angle(jaw.LocalRotation, engine::Quaternion::Identity());
    // The jaw bone turns 22° for a full jawOpen, so the surprised preset gives 22 · 0.22 = 4.84°.
    EXPECT_NEAR(angle, 22 * 0.22f, 0.2f);
    // The angle above has no sign; only this check tells an opening jaw from one turned upwards.
    EXPECT_LT((jaw.Rotation() * engine::Vector3(0, 0, -1)).y, 0);  // the chin (towards the camera) drops
}

TEST_F(ArkitAvatarTest, HeadAndEyeFixTheFacingAndCamera) {
    Node& model = scene.CreateNode("Model");
    test::FaceMesh(model, "Face", {"jawOpen"});
    Node& head = model.CreateChild("Head");
    head.LocalPosition = {0, 1.6f, 0};
    Node& eye = head.CreateChild("LeftEye");
    eye.LocalPosition = {0.03f, 0.05f, 0.08f};  // behind the head: the model looks away
    ArkitAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    // The eye began 0.08 behind the head in z. It is now in front, so Init has turned the model
    // towards the camera at -z.
    EXPECT_LT(eye.Position().z, head.Position().z);
    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    engine::Vector3 p = camera->GetNode().Position();
    // The camera takes the same place as for the model without a head in the first test.
    EXPECT_NEAR(p.y, 1.62f, 1e-5f);
    EXPECT_NEAR(p.z, -1.85f, 1e-5f);
    avatar->SetState(AvatarState::Thinking);
    test::Step(scene, 120);
    // AvatarMotion::Head gives zero while thinking, so this turn of the head has to come from
    // another part of the avatar's motion.
    EXPECT_GT(engine::Quaternion::Angle(head.LocalRotation, engine::Quaternion::Identity()), 2);
}

}  // namespace
}  // namespace tutor
