// The lighter kinds: the primitive face's mouth and brows, the robot's gestures, morphs and breathing,
// and the profile-driven face's presets.
#include <gtest/gtest.h>

#include "avatars/BlendshapeAvatar.h"
#include "avatars/GlbRobotAvatar.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MeshRenderer.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

using engine::Node;
using engine::Vector3;

// These tests set an emotion, a state or a voice on an avatar, advance the scene by a number of
// frames, and then read the transforms and blend shape weights that result. Values an avatar
// decides at once, such as its current clip, emotion or target weight, are read without stepping,
// while smoothed values need enough frames to settle. Clocks are reset before each test, and 60
// steps stand for one second. The robot tests share a helper that builds a small model with chosen
// clips, so each can leave out the clip whose absence it examines.
class SimpleAvatarsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetClocks(); }
    engine::Scene scene;
};

TEST_F(SimpleAvatarsTest, PrimitiveFaceHappyMouthIsWiderTallerAndLower) {
    auto* face = scene.CreateNode("Avatar").AddComponent<SimpleFaceAvatar>();
    Node& mouth = *face->FaceRoot().Find("Mouth");
    EXPECT_EQ(face->FaceRoot().Parent(), &face->GetNode());
    for (const char* part : {"Head", "EyeL", "EyeR", "BrowL", "BrowR", "Mouth"})
        ASSERT_NE(face->FaceRoot().Find(part)->GetComponent<engine::MeshRenderer>(), nullptr) << part;
    EXPECT_EQ(mouth.GetComponent<engine::MeshRenderer>()->Materials[0]->MainColor,
              engine::Color(0.6f, 0.15f, 0.2f, 1));
    EXPECT_EQ(mouth.GetComponent<engine::MeshRenderer>()->Materials[0]->Shader, "Legacy Shaders/Diffuse");

    face->SetEmotion(Emotion::Happy, 1);
    // Three seconds are enough for the smoothing to come within the tight tolerances below; with
    // fewer frames the mouth would still be on its way.
    test::Step(scene, 180);
    EXPECT_NEAR(mouth.LocalScale.x, 0.42f, 1e-3f);
    EXPECT_NEAR(mouth.LocalScale.y, 0.07f, 1e-3f);
    // The mouth rests at -0.55, so Happy lowers it by 0.05 while Concerned, checked next, raises
    // it by 0.03 to -0.52.
    EXPECT_NEAR(mouth.LocalPosition.y, -0.60f, 1e-3f);

    face->SetEmotion(Emotion::Concerned, 1);
    test::Step(scene, 180);
    EXPECT_NEAR(mouth.LocalPosition.y, -0.55f + 0.03f, 1e-3f);
    Node& browL = *face->FaceRoot().Find("BrowL");
    // The angle between the two rotations is compared, not their components, because a quaternion
    // and its negation describe the same rotation.
    EXPECT_NEAR(engine::Quaternion::Angle(browL.LocalRotation, engine::Quaternion::Euler(0, 0, 14)), 0, 0.1f);
    face->SetEmotion(Emotion::Thinking, 1);
    test::Step(scene, 180);
    EXPECT_NEAR(engine::Quaternion::Angle(browL.LocalRotation, engine::Quaternion::Euler(0, 0, -12)), 0,
                0.1f);
    EXPECT_NEAR(browL.LocalPosition.y, 0.75f, 1e-3f);

    // Intensity is clamped to the range 0 to 1: 1.7 becomes 1 and -0.3 becomes 0.
    face->SetEmotion(Emotion::Happy, 1.7f);
    EXPECT_EQ(face->Intensity(), 1);
    face->SetEmotion(Emotion::Happy, -0.3f);
    EXPECT_EQ(face->Intensity(), 0);
    // Speaking keeps the emotion that was set before it, while Idle brings an intensity of its
    // own, 0.18, although the last call had left 0.
    face->SetState(AvatarState::Speaking);
    EXPECT_EQ(face->CurrentEmotion(), Emotion::Happy);
    face->SetState(AvatarState::Idle);
    EXPECT_FLOAT_EQ(face->Intensity(), 0.18f);
}

// A robot: a body mesh, a face with the three morphs, and the given clips (each 1 s, moving the body).
struct Robot {
    Node* model;
    engine::SkinnedMesh* face;
};

// The order of the names fixes the blend shape indices: Angry is 0, Surprised 1 and Sad 2. The
// prefix on the second name makes the avatar find a morph whose name is not the bare word.
Robot MakeRobot(engine::Scene& scene, std::initializer_list<const char*> clipNames) {
    Node& model = scene.CreateNode("RobotArmature");
    engine::SkinnedMesh& face = test::FaceMesh(model, "Head_4", {"Angry", "Head_4.Surprised", "Sad"});
    auto* player = model.AddComponent<engine::AnimationPlayer>();
    for (const char* name : clipNames) {
        auto clip = std::make_shared<engine::AnimationClip>();
        clip->Name = name;
        clip->Length = 1;
        engine::AnimationCurve c;
        c.Target = &face.GetNode();
        c.Times = {0, 1};
        // The values are a flat list with three numbers per key: (0, 0, 0) at 0 s and (0, 0.1, 0)
        // at 1 s.
        c.Values = {0, 0, 0, 0, 0.1f, 0};
        clip->Curves.push_back(c);
        player->AddClip(clip, name);
    }
    return {&model, &face};
}

TEST_F(SimpleAvatarsTest, RobotGesturesOncePerEmotionAndNotWhileThinking) {
    Robot robot = MakeRobot(scene, {"Idle", "ThumbsUp", "No", "Yes", "Wave"});
    auto* avatar = scene.CreateNode("Character").AddComponent<GlbRobotAvatar>();
    ASSERT_TRUE(avatar->Init(*robot.model));
    EXPECT_TRUE(avatar->Player()->IsPlaying("Idle"));
    EXPECT_EQ(avatar->Player()->GetState("Idle")->Wrap, engine::AnimationWrap::Loop);
    EXPECT_EQ(avatar->MorphSurprised(), 1);

    avatar->SetEmotion(Emotion::Happy, 1);
    EXPECT_EQ(avatar->CurrentClip(), "ThumbsUp");
    // Half a second puts the one-second clip at its middle, so a gesture restarted by the repeated
    // emotion would show as a time back at 0.
    test::Step(scene, 30);
    float thumbsTime = avatar->Player()->GetState("ThumbsUp")->Time;
    avatar->SetEmotion(Emotion::Happy, 1);  // the same emotion: no new gesture
    EXPECT_FLOAT_EQ(avatar->Player()->GetState("ThumbsUp")->Time, thumbsTime);
    test::Step(scene, 60);  // past 97 %: back to Idle
    EXPECT_EQ(avatar->CurrentClip(), "Idle");

    // The state sets the Thinking emotion by itself and plays its gesture; no call to SetEmotion
    // is needed.
    avatar->SetState(AvatarState::Thinking);
    EXPECT_EQ(avatar->CurrentClip(), "No");
    EXPECT_EQ(avatar->CurrentEmotion(), Emotion::Thinking);
    test::Step(scene, 60);
    // Index 1 is the Surprised morph, which Thinking uses at a partial weight of 30; the Surprised
    // emotion takes it to 100 in the next test.
    EXPECT_NEAR(robot.face->GetBlendShapeWeight(1), 30, 0.5f);
    avatar->SetEmotion(Emotion::Encouraging, 1);  // while thinking: stored, no gesture
    EXPECT_EQ(avatar->CurrentEmotion(), Emotion::Encouraging);
    EXPECT_FALSE(avatar->Player()->IsPlaying("Wave"));

    avatar->SetState(AvatarState::Idle);
    EXPECT_EQ(avatar->CurrentEmotion(), Emotion::Neutral);
}

TEST_F(SimpleAvatarsTest, RobotWithOnlyIdleBreathesWithTheVoice) {
    Robot robot = MakeRobot(scene, {"Idle"});
    auto* avatar = scene.CreateNode("Character").AddComponent<GlbRobotAvatar>();
    ASSERT_TRUE(avatar->Init(*robot.model));
    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    EXPECT_FLOAT_EQ(camera->FieldOfView, 30);
    // The same framing is worked out here by hand. The box height, at least 0.1, gets a 1.4
    // margin, and half of that is divided by tan(15°) = 0.2679492, half the 30° field of view. A
    // box 2 high gives h = 2.8 and a distance of 1.4 / 0.2679492, about 5.22, towards negative z.
    float h = std::max(avatar->Box().Size().y, 0.1f) * 1.4f;
    EXPECT_NEAR(camera->GetNode().Position().z, avatar->Box().center.z - 0.5f * h / 0.2679492f, 1e-4f);

    avatar->SetEmotion(Emotion::Surprised, 1);  // no Jump clip: nothing to play
    EXPECT_EQ(avatar->CurrentClip(), "Idle");
    avatar->SetState(AvatarState::Speaking);
    test::Speak(avatar->Voice(), 30);
    // Twelve seconds of speech let the smoothed level come close to its limit of 1, where the
    // stretch is largest.
    test::Step(scene, 60 * 12);
    EXPECT_EQ(avatar->CurrentClip(), "Idle");
    EXPECT_GT(avatar->Level(), 0.99f);
    Vector3 s = robot.model->LocalScale;
    EXPECT_NEAR(s.y, 1.035f, 1e-3f);
    // The scale narrows as it grows taller: with y at 1.035, x settles near 1 / sqrt(1.035), about
    // 0.983.
    EXPECT_NEAR(s.x * s.x * s.y, 1, 1e-4f);  // volume kept
    // The morph follows the emotion even though the matching gesture clip is missing.
    EXPECT_NEAR(robot.face->GetBlendShapeWeight(1), 100, 0.5f);
}

TEST_F(SimpleAvatarsTest, RobotRejectsAModelWithoutIdleAndCannotFrameWithoutRenderers) {
    Robot robot = MakeRobot(scene, {"Walking", "Wave"});
    auto* avatar = scene.CreateNode("Character").AddComponent<GlbRobotAvatar>();
    // A missing Idle is an ordinary rejection, reported by returning false, so a caller can go on
    // to something else.
    EXPECT_FALSE(avatar->Init(*robot.model));

    Node& bare = scene.CreateNode("Bare");
    auto clip = std::make_shared<engine::AnimationClip>();
    bare.AddComponent<engine::AnimationPlayer>()->AddClip(clip, "Idle");
    auto* other = scene.CreateNode("Character").AddComponent<GlbRobotAvatar>();
    // Here Idle exists, so the model passes that check, but with no renderer there is nothing to
    // measure a box from, and that is an exception instead of false.
    EXPECT_THROW(other->Init(bare), std::runtime_error);
}

TEST_F(SimpleAvatarsTest, ProfileFacePresetsOfOneEmotionCombineLaterWinning) {
    auto profile = std::make_shared<CharacterProfile>();
    // Happy appears twice on purpose. Merged in order, smile goes from 80 to 50, cheek keeps 40
    // because the second entry does not name it, and brow 20 is added.
    profile->expressions = {
        {Emotion::Happy, {{"smile", 80}, {"cheek", 40}}},
        {Emotion::Concerned, {{"frown", 90}}},
        {Emotion::Happy, {{"smile", 50}, {"brow", 20}}},
    };
    Node& node = scene.CreateNode("Authored");
    engine::SkinnedMesh& face =
        test::FaceMesh(node, "Face", {"smile", "cheek", "brow", "eyeBlinkLeft", "eyeBlinkRight"});
    auto* voice = node.AddComponent<engine::AudioSource>();
    auto* avatar = node.AddComponent<BlendshapeAvatar>(profile, face, *voice, nullptr);
    // An intensity of 2 does not double the weights: the target for smile stays 50, not 100.
    avatar->SetEmotion(Emotion::Happy, 2);
    EXPECT_FLOAT_EQ(avatar->TargetWeight("smile"), 50);
    EXPECT_FLOAT_EQ(avatar->TargetWeight("cheek"), 40);
    EXPECT_FLOAT_EQ(avatar->TargetWeight("brow"), 20);
    EXPECT_FLOAT_EQ(avatar->TargetWeight("frown"), 0);
    test::Step(scene, 180);
    EXPECT_NEAR(face.GetBlendShapeWeight(0), 50, 0.1f);
    avatar->SetState(AvatarState::Listening);  // Encouraging at 0.5: no presets, everything relaxes
    test::Step(scene, 180);
    EXPECT_LT(face.GetBlendShapeWeight(0), 0.1f);

    // Blinks reopen fully: the final frame of each blink writes the open lid.
    float most = 0;
    // Eight seconds are long enough to catch a blink, and single steps are needed because the peak
    // lasts only a few frames. Index 3 is eyeBlinkLeft.
    for (int i = 0; i < 60 * 8; ++i) {
        test::Step(scene);
        most = std::max(most, face.GetBlendShapeWeight(3));
    }
    EXPECT_GT(most, 80);
    int frames = 0;
    // The loop above may have ended in the middle of a blink, so the lid gets up to 12 frames to
    // open. A lid stuck slightly closed would use up all of them and fail the check below.
    while (face.GetBlendShapeWeight(3) > 1e-3f && frames < 12) {
        test::Step(scene);
        ++frames;
    }
    EXPECT_LT(frames, 12);  // a blink lasts 0.15 s (9 frames)
}

}  // namespace
}  // namespace tutor
