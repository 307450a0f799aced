/*
 * Builds a face from spheres and cubes and poses it anew each frame. The constructor creates the
 * parts under one root node, which lets the sway move the whole face while the avatar's own node
 * stays put. SetEmotion and SetState go to the mood, and Update reads it, eases smile and brows
 * towards the emotion's targets, opens the mouth with the voice, and finishes with blink and sway.
 */
#include "avatars/SimpleFaceAvatar.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Node.h"

namespace tutor {

using engine::Color;
using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

const motion::Sway FaceSway{1.2f, 3, 0.5f, 0.4f, false, 6, true};

// The pose at full intensity: smile is negative for a frown, browTilt is in degrees and browLift
// is in the face's local units.
struct FaceTargets {
    float smile, browTilt, browLift;
};

FaceTargets TargetsFor(Emotion e) {
    switch (e) {
        case Emotion::Happy:
            return {1, 0, 0.04f};
        case Emotion::Encouraging:
            return {0.7f, 0, 0.06f};
        case Emotion::Thinking:
            return {-0.1f, 12, 0.1f};
        case Emotion::Surprised:
            return {0, 0, 0.22f};
        case Emotion::Concerned:
            return {-0.6f, -14, 0};
        case Emotion::Neutral:
            break;
    }
    return {0, 0, 0};
}

}  // namespace

const engine::Material& SimpleFaceAvatar::BaseMaterial() {
    // Made on the first call and shared by all faces, so the shader is chosen once for the whole
    // run.
    static const engine::Material base(std::string(engine::Material::ShaderExists(engine::Material::Diffuse)
                                                       ? engine::Material::Diffuse
                                                       : engine::Material::Unlit));
    return base;
}

SimpleFaceAvatar::SimpleFaceAvatar(Node& node) : SceneComponent(node) {
    voice = node.AddComponent<engine::AudioSource>();
    // Part adds its nodes below faceRoot, so this has to come before the first part. The features
    // sit at negative z, which makes that the front of the face.
    faceRoot = &node.CreateChild("Face");
    Part("Head", true, {0, 0, 0}, {1.1f, 1.25f, 1.1f}, {0.95f, 0.78f, 0.66f, 1});
    eyeL = &Part("EyeL", true, {-0.38f, 0.25f, -1.03f}, {0.17f, 0.17f, 0.12f}, {0.1f, 0.1f, 0.15f, 1});
    eyeR = &Part("EyeR", true, {0.38f, 0.25f, -1.03f}, {0.17f, 0.17f, 0.12f}, {0.1f, 0.1f, 0.15f, 1});
    browL = &Part("BrowL", false, {-0.38f, 0.65f, -0.9f}, {0.45f, 0.07f, 0.1f}, {0.25f, 0.15f, 0.1f, 1});
    browR = &Part("BrowR", false, {0.38f, 0.65f, -0.9f}, {0.45f, 0.07f, 0.1f}, {0.25f, 0.15f, 0.1f, 1});
    mouth = &Part("Mouth", true, {0, -0.55f, -1}, {0.32f, 0.04f, 0.1f}, {0.6f, 0.15f, 0.2f, 1});
    blink.ScheduleFirst(2);
}

Node& SimpleFaceAvatar::Part(const char* name, bool sphere, Vector3 position, Vector3 scale, Color color) {
    Node& part = faceRoot->CreateChild(name);
    part.LocalPosition = position;
    part.LocalScale = scale;
    auto* renderer = part.AddComponent<engine::MeshRenderer>();
    renderer->SharedMesh = sphere ? engine::Mesh::Sphere() : engine::Mesh::Cube();
    // Each part tints its own copy; colouring a shared material would recolour the other parts
    // too.
    auto material = BaseMaterial().Copy();
    material->MainColor = color;
    renderer->Materials = {material};
    return part;
}

void SimpleFaceAvatar::SetEmotion(Emotion e, float i) {
    mood.SetEmotion(e, i);
}

void SimpleFaceAvatar::SetState(AvatarState s) {
    mood.SetState(s);
}

void SimpleFaceAvatar::Update() {
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());

    FaceTargets t = TargetsFor(mood.Expression);
    // Intensity scales the target, not the speed: Concerned at 0.5 heads for a smile of -0.3 and a
    // tilt of -7 degrees.
    smile = motion::Approach(smile, t.smile * mood.Intensity, 8, dt);
    browTilt = motion::Approach(browTilt, t.browTilt * mood.Intensity, 8, dt);
    browLift = motion::Approach(browLift, t.browLift * mood.Intensity, 8, dt);

    lips.Follow(motion::VoiceLevel(voice, samples), 9, dt);
    const float m = lips.Open;
    // Only a smile widens the mouth. A frown is cut to 0 here so that it cannot shrink the shape,
    // but it still shifts the position below through the signed value.
    const float s = std::max(smile, 0.0f);

    // Fully open with a full smile, the mouth is 0.42 wide and 0.27 high; at rest it is 0.32 by
    // 0.04.
    mouth->LocalScale = {0.32f + 0.1f * s, 0.04f + 0.2f * m + 0.03f * s, 0.1f};
    mouth->LocalPosition = {0, -0.55f - 0.05f * smile, -1};

    // Opposite signs make the brows mirror each other.
    browL->LocalRotation = Quaternion::AngleAxis(-browTilt, Vector3::Forward());
    browR->LocalRotation = Quaternion::AngleAxis(browTilt, Vector3::Forward());
    // Positions are set from the rest values, not added to, so lifts do not pile up. The numbers
    // must match those in the constructor, or the brows jump on the first frame.
    browL->LocalPosition = {-0.38f, 0.65f + browLift, -0.9f};
    browR->LocalPosition = {0.38f, 0.65f + browLift, -0.9f};

    float closure = blink.Step(now, dt);
    // A closure of 1 leaves a slit 0.02 high, so the eye does not vanish.
    eyeL->LocalScale = eyeR->LocalScale = {0.17f, 0.17f - 0.15f * closure, 0.12f};

    FaceSway.Apply(*faceRoot, Quaternion::Identity(), mood.State, now, lips.Open, dt);
}

}  // namespace tutor
