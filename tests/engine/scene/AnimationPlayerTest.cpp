// The legacy animation player: sampling (linear, step, rotation), loop and once, play and cross-fade,
// normalised time, and blend-shape weight channels.
#include <gtest/gtest.h>

#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {
namespace {

// The clip has one curve with two keys, at 0 and length, whose x runs from `from` to `to`. Passing
// the same value twice gives a constant pose, which the fade tests use. The curve keeps a plain
// pointer, so the target node has to outlive any sampling.
AnimationClipPtr MoveX(Node& target, float from, float to, float length, AnimationWrap wrap) {
    auto clip = std::make_shared<AnimationClip>();
    clip->Length = length;
    clip->Wrap = wrap;
    AnimationCurve c;
    c.Target = &target;
    c.Property = AnimatedProperty::Translation;
    c.Times = {0, length};
    c.Values = {from, 0, 0, to, 0, 0};
    clip->Curves.push_back(c);
    return clip;
}

TEST(AnimationCurveTest, InterpolationKinds) {
    AnimationCurve c;
    c.Width = 1;
    c.Times = {0, 1, 2};
    c.Values = {0, 10, 30};
    // Times outside the keys clamp: -1 gives the first value and 9 the last. Linear at 1.5 gives
    // 10 + 0.5 * 20 = 20, while Step holds the earlier key until the next is reached, so 0.99
    // still gives 0.
    struct Case {
        CurveInterpolation kind;
        float t, expected;
    } cases[] = {
        {CurveInterpolation::Linear, -1, 0},    {CurveInterpolation::Linear, 0.5f, 5},
        {CurveInterpolation::Linear, 1.5f, 20}, {CurveInterpolation::Linear, 9, 30},
        {CurveInterpolation::Step, 0.99f, 0},   {CurveInterpolation::Step, 1.5f, 10},
    };
    for (const Case& k : cases) {
        c.Interpolation = k.kind;
        // No case expects -1, so an Evaluate that wrote nothing would fail here.
        float v = -1;
        c.Evaluate(k.t, &v);
        EXPECT_NEAR(v, k.expected, 1e-4f) << int(k.kind) << " at " << k.t;
    }
    // Cubic spline with zero tangents passes through the keys and eases between them.
    c.Interpolation = CurveInterpolation::CubicSpline;
    c.Times = {0, 1};
    // Each cubic key stores three values: in-tangent, value, out-tangent. The keys are therefore 0
    // and 10. At 0.25 the eased weight is 3 * 0.0625 - 2 * 0.015625 = 0.15625, giving about 1.56,
    // below the 2.5 of a straight line.
    c.Values = {0, 0, 0, 0, 10, 0};
    float v = 0;
    c.Evaluate(0.5f, &v);
    EXPECT_NEAR(v, 5, 1e-4f);
    c.Evaluate(0.25f, &v);
    EXPECT_LT(v, 2.5f);
}

TEST(AnimationCurveTest, RotationSlerpsAndStaysUnit) {
    AnimationCurve c;
    c.Property = AnimatedProperty::Rotation;
    c.Width = 4;
    c.Times = {0, 1};
    Quaternion a = Quaternion::Identity(), b = Quaternion::Euler(0, 90, 0);
    // Each key takes four floats in x, y, z, w order, matching Width. Halfway between 0° and 90°
    // about y must be 45°.
    c.Values = {a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w};
    float q[4];
    c.Evaluate(0.5f, q);
    EXPECT_NEAR(Quaternion::Angle({q[0], q[1], q[2], q[3]}, Quaternion::Euler(0, 45, 0)), 0, 0.01f);
}

TEST(AnimationPlayerTest, OnceStopsAtTheEndLoopRepeats) {
    Scene scene;
    Node& model = scene.CreateNode("Model");
    auto* player = model.AddComponent<AnimationPlayer>();
    player->AddClip(MoveX(model, 0, 1, 1, AnimationWrap::Once), "Wave");
    player->AddClip(MoveX(model, 0, 2, 1, AnimationWrap::Loop), "Idle");

    ASSERT_TRUE(player->Play("Wave"));
    player->Advance(0.5f);
    EXPECT_NEAR(model.LocalPosition.x, 0.5f, 1e-4f);
    EXPECT_NEAR(player->GetState("Wave")->NormalizedTime(), 0.5f, 1e-4f);
    // The total of 1.1 passes the clip's length of 1, so the Once clip stops but leaves its end
    // pose on the node.
    player->Advance(0.6f);
    EXPECT_NEAR(model.LocalPosition.x, 1, 1e-4f);  // the last frame is shown
    EXPECT_FALSE(player->IsPlaying("Wave"));
    EXPECT_FALSE(player->IsPlaying());

    player->Play("Idle");
    // Sampling wraps 1.25 to 0.25, so x is 2 * 0.25 = 0.5, but NormalizedTime keeps counting past
    // 1 and is not wrapped.
    player->Advance(1.25f);
    EXPECT_TRUE(player->IsPlaying("Idle"));
    EXPECT_NEAR(model.LocalPosition.x, 0.5f, 1e-4f);
    EXPECT_NEAR(player->GetState("Idle")->NormalizedTime(), 1.25f, 1e-4f);
    EXPECT_FALSE(player->Play("Missing"));
}

TEST(AnimationPlayerTest, CrossFadeBlendsOverTheDuration) {
    Scene scene;
    Node& model = scene.CreateNode("Model");
    auto* player = model.AddComponent<AnimationPlayer>();
    // Both clips hold x still, so the blended x shows the fade weight directly: 0.25 of a 0.5 fade
    // is half, and half of 4 is 2.
    player->AddClip(MoveX(model, 0, 0, 10, AnimationWrap::Loop), "Idle");
    player->AddClip(MoveX(model, 4, 4, 10, AnimationWrap::Once), "Jump");
    player->Play("Idle");
    player->CrossFade("Jump", 0.5f);
    player->Advance(0.25f);
    EXPECT_NEAR(model.LocalPosition.x, 2, 1e-3f);
    EXPECT_TRUE(player->IsPlaying("Idle"));
    player->Advance(0.3f);
    EXPECT_NEAR(model.LocalPosition.x, 4, 1e-3f);
    // One more step runs before Idle is checked, so the test does not fix the exact step in which
    // a faded-out clip stops.
    player->Advance(0.01f);
    EXPECT_FALSE(player->IsPlaying("Idle"));
    EXPECT_TRUE(player->IsPlaying("Jump"));
}

TEST(AnimationPlayerTest, FadeInFromNothingStartsFromTheCurrentPose) {
    Scene scene;
    Node& model = scene.CreateNode("Model");
    model.LocalPosition = {8, 0, 0};
    auto* player = model.AddComponent<AnimationPlayer>();
    player->AddClip(MoveX(model, 0, 0, 10, AnimationWrap::Loop), "Idle");
    // With no other clip playing, the missing weight goes to the pose the node already has: 0.75 *
    // 8 + 0.25 * 0 = 6.
    player->CrossFade("Idle", 1);
    player->Advance(0.25f);
    EXPECT_NEAR(model.LocalPosition.x, 6, 1e-3f);
}

TEST(AnimationPlayerTest, WeightChannelsDriveBlendShapesOnTheHundredScale) {
    Scene scene;
    Node& model = scene.CreateNode("Face");
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{0, 0, 0}};
    mesh->BlendShapes = {{"a", {{1, 0, 0}}, {}}, {"b", {{0, 1, 0}}, {}}};
    auto* smr = model.AddComponent<SkinnedMesh>();
    smr->SetMesh(mesh);
    auto clip = std::make_shared<AnimationClip>();
    clip->Length = 1;
    AnimationCurve c;
    c.Target = &model;
    c.Property = AnimatedProperty::Weights;
    c.Width = 2;
    c.Times = {0, 1};
    // Width 2 means one weight per shape in each key: (0, 1) at the start and (1, 0) at the end.
    // At 0.25 they are 0.25 and 0.75, which the mesh reports as 25 and 75.
    c.Values = {0, 1, 1, 0};
    clip->Curves.push_back(c);
    auto* player = model.AddComponent<AnimationPlayer>();
    player->AddClip(clip, "Talk");
    player->Play("Talk");
    player->Advance(0.25f);
    EXPECT_NEAR(smr->GetBlendShapeWeight(0), 25, 1e-3f);
    EXPECT_NEAR(smr->GetBlendShapeWeight(1), 75, 1e-3f);
}

}  // namespace
}  // namespace engine
