// The VRM kind: acceptance on the Fcl_MTH_A mouth shape, presets on the 0..100 scale, mouth keys that
// are never reset, the surprised "O", blinking, and the humanoid rig's facing fix.
#include <gtest/gtest.h>

#include "avatars/VrmAvatar.h"
#include "engine/scene/Camera.h"
#include "engine/scene/HumanoidRig.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

using engine::Node;

// A small model is built by hand with just the shapes or bones that a test needs, attached to a
// VRM avatar, and stepped frame by frame while its face weights are read back. Attaching returns
// null when the avatar refuses the model, so the same helper serves tests of acceptance and of
// rejection. The avatar sits on a node of its own and reaches into the model it was given,
// changing its name and position during Init. Smoothed weights need a run of frames before they
// are compared, and blinks and speech are judged by their peaks.
class VrmAvatarTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetClocks(); }

    VrmAvatar* Attach(Node& model) {
        auto* avatar = scene.CreateNode("Character").AddComponent<VrmAvatar>();
        return avatar->Init(model) ? avatar : nullptr;
    }
    static int Index(engine::SkinnedMesh& m, const char* name) { return m.GetBlendShapeIndex(name); }

    engine::Scene scene;
};

TEST_F(VrmAvatarTest, AMouthAOnlyModelLipSyncsAndBlinksButShowsNoEmotion) {
    Node& model = scene.CreateNode("vrm");
    // A position away from the origin makes the reset to zero in Init visible.
    model.LocalPosition = {1, 2, 3};
    // The long prefix on the mouth shape shows that a name is matched by its ending and need not
    // be exactly Fcl_MTH_A.
    engine::SkinnedMesh& face =
        test::FaceMesh(model, "Face", {"Face.M_F00_000_00_Fcl_MTH_A", "Fcl_EYE_Close"});
    VrmAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(model.Name(), "Model");
    EXPECT_EQ(model.LocalPosition, engine::Vector3(0, 0, 0));
    EXPECT_EQ(avatar->HeadBone(), nullptr);

    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    // Without a rig there is no head bone to aim at, so the camera takes a fixed place at a height
    // of 1.48.
    EXPECT_EQ(camera->GetNode().Position(), engine::Vector3(0, 1.48f, -1.6f));
    EXPECT_FLOAT_EQ(camera->FieldOfView, 26);

    avatar->SetEmotion(Emotion::Happy, 1);
    test::Speak(avatar->Voice(), 3);
    float mouth = 0, eyes = 0;
    // Mouth and lids change from frame to frame, so the largest weight over three seconds is kept;
    // the value at the last frame might fall in a pause or between blinks.
    for (int i = 0; i < 60 * 3; ++i) {
        test::Step(scene);
        mouth = std::max(mouth, face.GetBlendShapeWeight(0));
        eyes = std::max(eyes, face.GetBlendShapeWeight(1));
    }
    EXPECT_GT(mouth, 60);
    EXPECT_GT(eyes, 90);                           // a full blink: closure · 100, unsmoothed
    EXPECT_GE(avatar->Current("Fcl_ALL_Joy"), 0);  // smoothed even though the model lacks it
}

TEST_F(VrmAvatarTest, RejectsWithoutMouthA) {
    Node& model = scene.CreateNode("vrm");
    // Other mouth shapes do not stand in for the required one, and MTH_A without its Fcl_ prefix
    // does not count either.
    test::FaceMesh(model, "Face", {"Fcl_MTH_E", "Fcl_ALL_Joy", "MTH_A"});
    EXPECT_EQ(Attach(model), nullptr);
}

TEST_F(VrmAvatarTest, MouthKeysKeepTheirLastValueOtherKeysRelax) {
    Node& model = scene.CreateNode("vrm");
    engine::SkinnedMesh& face =
        test::FaceMesh(model, "Face", {"Fcl_MTH_A", "Fcl_MTH_Sorrow", "Fcl_BRW_Sorrow", "Fcl_MTH_O"});
    VrmAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    avatar->SetState(
        AvatarState::Thinking);  // Thinking 0.8: Fcl_MTH_Sorrow 12 · 0.8, Fcl_BRW_Sorrow 35 · 0.8
    test::Step(scene, 120);
    // Both keys settle at preset times intensity: 12 · 0.8 = 9.6 and 35 · 0.8 = 28.
    EXPECT_NEAR(face.GetBlendShapeWeight(Index(face, "Fcl_MTH_Sorrow")), 9.6f, 0.05f);
    EXPECT_NEAR(face.GetBlendShapeWeight(Index(face, "Fcl_BRW_Sorrow")), 28, 0.1f);
    // Neutral names neither key. The brow fades to 0, but the mouth key stays at 9.6 because mouth
    // keys are only written when something sets them.
    avatar->SetEmotion(Emotion::Neutral, 1);
    test::Step(scene, 120);
    EXPECT_NEAR(face.GetBlendShapeWeight(Index(face, "Fcl_MTH_Sorrow")), 9.6f, 0.05f);
    EXPECT_LT(face.GetBlendShapeWeight(Index(face, "Fcl_BRW_Sorrow")), 0.1f);

    avatar->SetEmotion(Emotion::Surprised, 1);  // silent: the mouth's O rests at 25
    test::Step(scene, 120);
    EXPECT_NEAR(face.GetBlendShapeWeight(Index(face, "Fcl_MTH_O")), 25, 0.05f);
    EXPECT_NEAR(face.GetBlendShapeWeight(Index(face, "Fcl_MTH_A")), 0, 0.05f);
}

TEST_F(VrmAvatarTest, HumanoidRigTurnsTheModelAndSwaysTheHead) {
    Node& model = scene.CreateNode("vrm");
    test::FaceMesh(model, "Face", {"Fcl_MTH_A"});
    Node& hips = model.CreateChild("J_Bip_C_Hips");
    hips.LocalPosition = {0, 1, 0};
    Node& head = hips.CreateChild("J_Bip_C_Head");
    head.LocalPosition = {0, 0.5f, 0};
    Node& eye = head.CreateChild("J_Adj_L_FaceEye");
    // The eye starts at a larger z than the head, so the check after Attach can only pass if the
    // model was turned.
    eye.LocalPosition = {0.03f, 0.05f, 0.07f};  // VRM 0.x faces +z after the import: away from the camera
    Node& upper = hips.CreateChild("J_Bip_L_UpperArm");
    upper.LocalPosition = {0.2f, 0.4f, 0};
    Node& lower = upper.CreateChild("J_Bip_L_LowerArm");
    lower.LocalPosition = {0.3f, 0, 0};
    auto* rig = model.AddComponent<engine::HumanoidRig>();
    // The rig maps humanoid names to nodes whose own names differ. Only five bones are set, so the
    // avatar must also cope with a partial rig.
    rig->SetBone("Hips", &hips);
    rig->SetBone("Head", &head);
    rig->SetBone("LeftEye", &eye);
    rig->SetBone("LeftUpperArm", &upper);
    rig->SetBone("LeftLowerArm", &lower);
    VrmAvatar* avatar = Attach(model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->HeadBone(), &head);
    EXPECT_LT(eye.Position().z, head.Position().z);
    // The forearm lies 0.3 from the upper arm and starts level with it. A drop of more than 0.25
    // means the arm now points over 56° below the horizontal.
    EXPECT_LT((lower.Position() - upper.Position()).y, -0.25f);  // the arm hangs
    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    // The head is at 1 + 0.5 = 1.5, and the camera is placed 0.03 above it.
    EXPECT_NEAR(camera->GetNode().Position().y, 1.53f, 1e-4f);
    EXPECT_NEAR(camera->GetNode().Position().z, -1.6f, 1e-4f);
    avatar->SetState(AvatarState::Listening);
    test::Step(scene, 60);
    // The angle has no sign, so a sway to either side passes once it exceeds one degree.
    EXPECT_GT(engine::Quaternion::Angle(head.LocalRotation, engine::Quaternion::Identity()), 1);
}

}  // namespace
}  // namespace tutor
