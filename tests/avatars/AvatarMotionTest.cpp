// The shared motion rules: scripted head angles, the exponential approach, the state mood, the voice
// level, blink timing, facing the camera and relaxing the arms.
#include <gtest/gtest.h>

#include <cmath>

#include "avatars/AvatarMotion.h"
#include "tests/avatars/AvatarFixtures.h"

namespace tutor {
namespace {

using engine::Vector3;

TEST(AvatarMotionTest, HeadNodsOnlyInTheFirstPartOfEachListeningPeriod) {
    struct Case {
        float t;
        bool nodding;
    } cases[] = {{0.0f, false}, {0.3f, true},  {0.75f, true}, {0.9f, false}, {1.5f, false},
                 {3.3f, false}, {3.4f, false}, {3.7f, true},  {6.8f, false}, {7.1f, true}};
    for (const Case& c : cases) {
        Vector3 h = AvatarMotion::Head(AvatarState::Listening, c.t, 0.5f);
        if (c.nodding) {
            // The nod swings both ways, hence the absolute value: at t = 0.75, u = 5π/6 and the
            // angle is about 4.5 · (0.25 - 0.43) ≈ -0.8.
            EXPECT_GT(std::fabs(h.x), 0.5f) << "t=" << c.t;
        } else {
            EXPECT_NEAR(h.x, 0, 1e-3f) << "t=" << c.t;
        }
        // The slow turn and tilt go on outside the nod as well; the tilt sways around 3° rather
        // than around zero.
        EXPECT_NEAR(h.y, std::sin(0.23f * c.t) * 1.5f, 1e-5f);
        EXPECT_NEAR(h.z, std::sin(0.35f * c.t) * 2.5f + 3, 1e-5f);
    }
    // The nod's peak: u = π/3 gives (0.5·sin u + 0.5·sin 2u)·4.5 = 4.5·sin(π/3).
    EXPECT_NEAR(AvatarMotion::Head(AvatarState::Listening, 0.3f, 0).x, 4.5f * std::sin(3.14159265f / 3),
                1e-3f);
}

TEST(AvatarMotionTest, HeadIsZeroWhenIdleOrThinkingAndDipsWithSpeech) {
    for (float t : {0.0f, 0.4f, 2.0f, 100.0f}) {
        for (AvatarState s : {AvatarState::Idle, AvatarState::Thinking}) {
            // A loudness of 0.9 is passed to show that it has no effect in these two states.
            Vector3 h = AvatarMotion::Head(s, t, 0.9f);
            EXPECT_EQ(h, Vector3(0, 0, 0));
        }
    }
    Vector3 speaking = AvatarMotion::Head(AvatarState::Speaking, 2, 0.5f);
    // The dip is 2.2 times the loudness, so 0.5 gives 1.1. Loudness is limited to 1, which is why
    // 3 gives 2.2 below.
    EXPECT_NEAR(speaking.x, 1.1f, 1e-5f);
    EXPECT_NEAR(speaking.z, std::sin(1.0f) * 1.2f, 1e-5f);
    EXPECT_NEAR(AvatarMotion::Head(AvatarState::Speaking, 0, 3).x, 2.2f, 1e-5f);  // clamped loudness
}

TEST(AvatarMotionTest, ApproachIsExponentialAndNeverOvershoots) {
    // The step covers 1 - e^(-rate·dt) of the remaining way, here about 0.14. The factor cannot
    // exceed 1, so a very long frame lands on the target instead of passing it.
    float v = motion::Approach(0, 1, 9, 1.0f / 60);
    EXPECT_NEAR(v, 1 - std::exp(-9.0f / 60), 1e-6f);
    EXPECT_FLOAT_EQ(motion::Approach(0.2f, 1, 9, 100), 1);
    EXPECT_FLOAT_EQ(motion::Approach(0.2f, 1, 9, 0), 0.2f);
    EXPECT_FLOAT_EQ(motion::Approach(0.2f, 1, 9, -1), 0.2f);  // a negative step never moves backwards
}

TEST(AvatarMotionTest, StandardMood) {
    struct Case {
        AvatarState state;
        Emotion emotion;
        float intensity;
    } cases[] = {{AvatarState::Idle, Emotion::Happy, 0.18f},
                 {AvatarState::Listening, Emotion::Happy, 0.55f},
                 {AvatarState::Thinking, Emotion::Thinking, 0.8f},
                 {AvatarState::Speaking, Emotion::Concerned, 0.9f}};
    for (const Case& c : cases) {
        // Both values start as the Speaking case expects them, which shows that this state leaves
        // the caller's mood alone while the other three overwrite it.
        Emotion e = Emotion::Concerned;
        float i = 0.9f;
        motion::StandardMood(c.state, e, i);
        EXPECT_EQ(e, c.emotion) << int(c.state);
        EXPECT_FLOAT_EQ(i, c.intensity) << int(c.state);
    }
}

TEST(AvatarMotionTest, BlinkLastsItsDurationAndWaitsAtLeastTheInterval) {
    engine::Random::Seed(3);
    motion::Blinker blink;
    // The first blink is fixed by hand; later ones are drawn by the blinker, so only their range
    // can be checked.
    blink.NextBlink = 2;
    float now = 0;
    std::vector<std::pair<float, float>> blinks;  // start, end
    float start = -1;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        now += test::Dt;
        float c = blink.Step(now, test::Dt);
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 1);
        // A blink runs from the first stepped frame to the first one that is not stepped; start =
        // -1 means that none is open. One still open when the loop ends is not recorded.
        if (blink.Stepped && start < 0) start = now;
        if (!blink.Stepped && start >= 0) {
            blinks.push_back({start, now});
            start = -1;
        }
    }
    ASSERT_GE(blinks.size(), 4u);
    EXPECT_NEAR(blinks[0].first, 2, test::Dt);
    for (std::size_t i = 0; i < blinks.size(); ++i) {
        EXPECT_NEAR(blinks[i].second - blinks[i].first, 0.16f, test::Dt + 1e-4f);
        if (i == 0) continue;
        // The pause counts from the end of one blink to the start of the next and lies between 2
        // and 5 s. Times are seen only at frame boundaries, hence the allowance of one frame.
        EXPECT_GE(blinks[i].first - blinks[i - 1].second, 2 - test::Dt);
        EXPECT_LE(blinks[i].first - blinks[i - 1].second, 5 + test::Dt);
    }
}

TEST(AvatarMotionTest, VoiceLevelIsTheRmsWhilePlayingOnly) {
    test::ResetClocks();
    engine::Scene scene;
    auto* voice = scene.CreateNode("Voice").AddComponent<engine::AudioSource>();
    std::vector<float> samples(256);
    EXPECT_EQ(motion::VoiceLevel(voice, samples), 0);
    EXPECT_EQ(motion::VoiceLevel(nullptr, samples), 0);
    test::Speak(voice, 1);
    test::Step(scene, 3);
    // A sine's RMS is its amplitude divided by √2, here about 0.354. The window need not hold
    // whole periods of the tone, so the tolerance is wide.
    EXPECT_NEAR(motion::VoiceLevel(voice, samples), 0.5f / std::sqrt(2.0f), 0.02f);
    voice->Stop();
    EXPECT_EQ(motion::VoiceLevel(voice, samples), 0);
}

TEST(AvatarMotionTest, VowelClockRunsOnlyWhilePlaying) {
    float clock = 0;
    // The clock is carried from call to call: 0.1 s gives 0.7, the silent 5 s add nothing, and 0.6
    // s of playing in total gives 4.2, which wraps at 4 to 0.2.
    EXPECT_NEAR(motion::VowelPhase(clock, true, 0.1f), 0.7f, 1e-5f);
    EXPECT_NEAR(motion::VowelPhase(clock, false, 5), 0.7f, 1e-5f);
    EXPECT_NEAR(motion::VowelPhase(clock, true, 0.5f), 0.2f, 1e-4f);  // 4.2 wraps
}

TEST(AvatarMotionTest, FacingTurnsOnlyAModelWhoseFaceLooksAway) {
    engine::Scene scene;
    engine::Node& model = scene.CreateNode("Model");
    engine::Node& head = model.CreateChild("Head");
    engine::Node& eye = head.CreateChild("LeftEye");
    head.LocalPosition = {0, 1.6f, 0};
    eye.LocalPosition = {0.03f, 0.05f, -0.08f};  // in front: towards the camera at -z
    // The result says whether the model was turned. A model already facing -z must keep its
    // rotation exactly, as the next check shows.
    EXPECT_FALSE(motion::FaceCamera(model, eye, head));
    EXPECT_EQ(model.LocalRotation, engine::Quaternion::Identity());
    eye.LocalPosition.z = 0.08f;
    EXPECT_TRUE(motion::FaceCamera(model, eye, head));
    EXPECT_LT(eye.Position().z, head.Position().z);
}

TEST(AvatarMotionTest, RelaxedArmHangsDownLeaningOut) {
    engine::Scene scene;
    engine::Node& model = scene.CreateNode("Model");
    engine::Node& upper = model.CreateChild("LeftArm");
    upper.LocalPosition = {0.2f, 1.4f, 0};
    engine::Node& lower = upper.CreateChild("LeftForeArm");
    lower.LocalPosition = {0.3f, 0, 0};  // T-pose: straight out to the side
    motion::RelaxArm(model, upper, lower, 1, 0.1f);
    // Only the direction from shoulder to elbow matters. For side 1 and a lean of 0.1 it is (0.1,
    // -1, 0) normalised, and the dot product of two unit vectors is 1 when they agree.
    Vector3 d = (lower.Position() - upper.Position()).Normalized();
    Vector3 g = Vector3(0.1f, -1, 0).Normalized();
    EXPECT_NEAR(Vector3::Dot(d, g), 1, 1e-4f);
}

}  // namespace
}  // namespace tutor
