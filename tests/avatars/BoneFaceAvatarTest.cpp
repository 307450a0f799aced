// The bone-face kind: the jaw-direction experiment, face scale from the mesh box, emotion offsets of the
// brow bones, lip-sync on the jaw, and the sway keeping a turned model turned.
#include <gtest/gtest.h>

#include "avatars/BoneFaceAvatar.h"
#include "engine/core/Log.h"
#include "engine/scene/Camera.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

// A face rig: Head with a Jaw whose child LowerLip sits in front of and below it, brows and a nose.
struct Rig {
    Node* model;
    Node* head;
    Node* jaw;
    Node* lip;
};

Rig MakeRig(engine::Scene& scene, Quaternion jawRest, Vector3 lipLocal, bool noseBehind = false) {
    Node& model = scene.CreateNode("Robo");
    Node& head = model.CreateChild("Head");
    head.LocalPosition = {0, 1.6f, 0};
    Node& jaw = head.CreateChild("Jaw");
    jaw.LocalPosition = {0, -0.05f, -0.02f};
    jaw.LocalRotation = jawRest;
    Node& lip = jaw.CreateChild("LowerLip");
    lip.LocalPosition = lipLocal;
    head.CreateChild("Brow.L").LocalPosition = {-0.03f, 0.06f, -0.09f};
    head.CreateChild("Brow.R").LocalPosition = {0.03f, 0.06f, -0.09f};
    head.CreateChild("Nose").LocalPosition = {0, 0.02f, noseBehind ? 0.1f : -0.1f};
    return {&model, &head, &jaw, &lip};
}

class BoneFaceAvatarTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ResetClocks(); }
    BoneFaceAvatar* Attach(Node& model) {
        auto* avatar = scene.CreateNode("Character").AddComponent<BoneFaceAvatar>();
        return avatar->Init(model) ? avatar : nullptr;
    }
    engine::Scene scene;
};

TEST_F(BoneFaceAvatarTest, AJawThatOpensByANegativeTurnAboutZIsFound) {
    // The lower lip lies along the jaw's local +x: only a turn about z moves it up or down, and a negative
    // one (clockwise seen from -z) lowers it.
    const Quaternion rest = Quaternion::Euler(0, 0, 0);
    Rig rig = MakeRig(scene, rest, {0.08f, 0, 0});
    engine::LogCapture log;
    BoneFaceAvatar* avatar = Attach(*rig.model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->JawAxis(), Vector3(0, 0, 1));
    EXPECT_EQ(avatar->JawSign(), -1);
    EXPECT_EQ(rig.jaw->LocalRotation, rest);  // rest restored
    EXPECT_TRUE(log.Contains("BONEFACE bounds=", engine::LogLevel::Info));
    EXPECT_TRUE(log.Contains("jawAxis=(0.00, 0.00, 1.00) sign=-1", engine::LogLevel::Info));

    test::Speak(avatar->Voice(), 2);
    test::Step(scene, 30);
    float angle = Quaternion::Angle(rig.jaw->LocalRotation, rest);
    EXPECT_LT(rig.lip->Position().y, 1.55f);
    EXPECT_GT(angle, 5);
    EXPECT_LE(angle, 10.01f);
}

TEST_F(BoneFaceAvatarTest, WithoutSkinnedMeshTheBoxIsOneUnitAroundTheHead) {
    Rig rig = MakeRig(scene, Quaternion::Identity(), {0, 0, -0.05f});
    BoneFaceAvatar* avatar = Attach(*rig.model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_FLOAT_EQ(avatar->FaceScale(), 0.5f);
    EXPECT_EQ(avatar->Box().center, Vector3(0, 1.6f, 0));
    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    avatar->Frame(*camera);
    Vector3 p = camera->GetNode().Position();
    EXPECT_NEAR(p.y, 1.6f + 0.085f, 1e-4f);
    EXPECT_NEAR(p.z, -0.58f / 0.249328f, 1e-3f);
    EXPECT_FLOAT_EQ(camera->FieldOfView, 28);
    // The default lip below and in front of the jaw opens with +x.
    EXPECT_EQ(avatar->JawAxis(), Vector3(1, 0, 0));
}

TEST_F(BoneFaceAvatarTest, ATinyModelKeepsTheMinimumFaceScale) {
    Rig rig = MakeRig(scene, Quaternion::Identity(), {0, 0, -0.05f});
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->Positions = {{0, 1.55f, 0}, {0, 1.65f, 0.01f}};
    rig.model->CreateChild("Body").AddComponent<engine::SkinnedMesh>()->SetMesh(mesh);
    BoneFaceAvatar* avatar = Attach(*rig.model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_NEAR(avatar->Box().Size().y, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(avatar->FaceScale(), 0.1f);
}

TEST_F(BoneFaceAvatarTest, ThinkingRaisesOnlyTheLeftBrowBeyondTheCommonRaise) {
    Rig rig = MakeRig(scene, Quaternion::Identity(), {0, 0, -0.05f});
    BoneFaceAvatar* avatar = Attach(*rig.model);
    ASSERT_NE(avatar, nullptr);
    const Vector3 restL = avatar->Bone("Brow.L")->pos, restR = avatar->Bone("Brow.R")->pos;
    avatar->SetState(AvatarState::Thinking);  // Thinking 0.8: brow 0.2, browSide 1
    test::Step(scene, 120);
    float liftL = rig.head->Find("Brow.L")->LocalPosition.y - restL.y;
    float liftR = rig.head->Find("Brow.R")->LocalPosition.y - restR.y;
    EXPECT_NEAR(liftR, 0.06f * 0.2f * 0.8f * 0.5f, 1e-4f);
    EXPECT_NEAR(liftL, (0.06f * 0.2f + 0.03f) * 0.8f * 0.5f, 1e-4f);
}

TEST_F(BoneFaceAvatarTest, ATurnedModelStaysTurnedWhileItSways) {
    Rig rig = MakeRig(scene, Quaternion::Identity(), {0, 0, -0.05f}, true);
    rig.lip->LocalPosition = {0, 0, 0.05f};  // turned round, the lip is behind the jaw as well
    BoneFaceAvatar* avatar = Attach(*rig.model);
    ASSERT_NE(avatar, nullptr);
    EXPECT_LT(rig.head->Find("Nose")->Position().z, rig.head->Position().z);
    for (int i = 0; i < 5; ++i) {
        test::Step(scene, 60);
        EXPECT_LT(Quaternion::Angle(rig.model->LocalRotation, Quaternion::Euler(0, 180, 0)), 5);
    }
}

TEST_F(BoneFaceAvatarTest, RejectsARigWithoutTheLowerLip) {
    Node& model = scene.CreateNode("Robo");
    model.CreateChild("Head").CreateChild("Jaw");
    EXPECT_EQ(Attach(model), nullptr);
}

}  // namespace
}  // namespace tutor
