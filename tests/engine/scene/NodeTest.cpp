// The scene graph: hierarchy moves with and without keeping the world placement, look-up by name,
// activity, and destruction while an update walks the scene.
#include <gtest/gtest.h>

#include "engine/core/Errors.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

namespace engine {
namespace {

// These tests build small node trees in a Scene and check the placement, look-up, activity and
// camera lists that come out of them. World values are derived from the chain of parents, so the
// tests write local fields and read world ones back, or the reverse. The last two tests go through
// the Scene itself: Update reaches components by walking nodes, and ActiveCameras returns a sorted
// selection. Vectors are compared per axis within a tolerance, since rotations leave rounding
// errors.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(NodeTest, WorldTransformComposesParentsLeftHanded) {
    Scene scene;
    Node& parent = scene.CreateNode("Parent");
    parent.LocalPosition = {1, 0, 0};
    parent.LocalRotation = Quaternion::Euler(0, 90, 0);  // +z turns into +x
    parent.LocalScale = {2, 2, 2};
    Node& child = parent.CreateChild("Child");
    child.LocalPosition = {0, 0, 1};
    // Scale applies first, then rotation, then translation: (0,0,1) doubles to (0,0,2), turns to
    // (2,0,0) and moves by (1,0,0) to (3,0,0).
    ExpectNear(child.Position(), {3, 0, 0});
    ExpectNear(child.Forward(), {1, 0, 0});
    ExpectNear(child.LossyScale(), {2, 2, 2});
    child.SetPosition({1, 5, 0});
    // SetPosition runs the chain backwards: (1,5,0) minus the parent's position is (0,5,0), which
    // the turn about y leaves alone and the scale halves.
    ExpectNear(child.LocalPosition, {0, 2.5f, 0});
    ExpectNear(child.InverseTransformVector({2, 0, 0}), {0, 0, 1});
}

TEST(NodeTest, SetParentKeepsWorldPlacementOrLocal) {
    Scene scene;
    Node& a = scene.CreateNode("A");
    a.LocalPosition = {0, 1, 0};
    a.LocalRotation = Quaternion::Euler(0, 180, 0);
    Node& m = scene.CreateNode("M");
    m.LocalPosition = {0, 0, 2};
    m.SetParent(&a, true);
    ExpectNear(m.Position(), {0, 0, 2});
    // The offset from A is (0,-1,2), and undoing A's half turn flips z.
    ExpectNear(m.LocalPosition, {0, -1, -2});
    EXPECT_EQ(m.Parent(), &a);
    EXPECT_TRUE(scene.Roots().size() == 1);

    Node& n = scene.CreateNode("N");
    n.LocalPosition = {0, 0, 2};
    n.SetParent(&a, false);
    ExpectNear(n.LocalPosition, {0, 0, 2});
    ExpectNear(n.Position(), {0, 1, -2});
    // N is already below A, so this would close a cycle in the hierarchy.
    EXPECT_THROW(a.SetParent(&n), InvalidOperation);
}

TEST(NodeTest, FindIsDepthFirstIncludesSelfAndInactive) {
    Scene scene;
    Node& root = scene.CreateNode("Root");
    Node& first = root.CreateChild("Branch");
    Node& deep = first.CreateChild("Head");
    Node& second = root.CreateChild("Head");
    first.SetActive(false);
    EXPECT_EQ(root.Find("Head"), &deep);  // inside an inactive branch, before the later sibling
    EXPECT_EQ(root.Find("Root"), &root);
    EXPECT_EQ(second.Find("Head"), &second);
    EXPECT_EQ(root.Find("head"), nullptr);
    EXPECT_FALSE(deep.ActiveInHierarchy());
    EXPECT_TRUE(deep.ActiveSelf());
}

TEST(NodeTest, ComponentsInChildrenSkipInactiveUnlessAsked) {
    Scene scene;
    Node& root = scene.CreateNode("Root");
    Node& off = root.CreateChild("Off");
    off.SetActive(false);
    off.AddComponent<Camera>();
    root.CreateChild("On").AddComponent<Camera>();
    EXPECT_EQ(root.GetComponentsInChildren<Camera>().size(), 1u);
    EXPECT_EQ(root.GetComponentsInChildren<Camera>(true).size(), 2u);
}

struct Recorder : SceneComponent {
    Recorder(Node& n, std::vector<std::string>& log, Node* victim = nullptr)
        : SceneComponent(n), log(log), victim(victim) {}
    void Update() override {
        log.push_back(GetNode().Name());
        if (victim) victim->Destroy();
        // Cleared so that the second Update does not call Destroy through a pointer to a node that
        // is gone.
        victim = nullptr;
    }
    std::vector<std::string>& log;
    Node* victim;
};

TEST(NodeTest, DestroyDuringUpdateSkipsTheVictimSafely) {
    Scene scene;
    std::vector<std::string> log;
    Node& a = scene.CreateNode("A");
    Node& b = scene.CreateNode("B");
    b.CreateChild("B1").AddComponent<Recorder>(log);
    a.AddComponent<Recorder>(log, &b);
    scene.Update();
    // B1 got its recorder first, yet A runs first and removes B before the walk reaches B1.
    EXPECT_EQ(log, (std::vector<std::string>{"A"}));
    EXPECT_EQ(scene.Find("B1"), nullptr);
    scene.Update();
    EXPECT_EQ(log.size(), 2u);
}

TEST(NodeTest, CamerasAreOrderedByDepthAndSkipDisabled) {
    Scene scene;
    auto* front = scene.CreateNode("Front").AddComponent<Camera>();
    auto* back = scene.CreateNode("Back").AddComponent<Camera>();
    auto* off = scene.CreateNode("Off").AddComponent<Camera>();
    back->Depth = -10;
    off->Enabled = false;
    // Lower depth comes first, so Back at -10 precedes Front although it was created later.
    EXPECT_EQ(scene.ActiveCameras(), (std::vector<Camera*>{back, front}));
}

}  // namespace
}  // namespace engine
