/*
 * Eases a face mesh's blend shapes towards the chosen expression and adds blinking and head sway.
 * SetEmotion, which SetState also uses, only rebuilds the target map. Update then moves the
 * current map towards it and writes the results through the name-to-index map that the constructor
 * fills. Names the mesh lacks are eased too, but not written.
 */
#include "avatars/BlendshapeAvatar.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor {

namespace {
const motion::Sway HeadSway{1, 2.5f, 0.4f, 0.3f, false, 0, false};
}  // namespace

BlendshapeAvatar::BlendshapeAvatar(engine::Node& node, std::shared_ptr<const CharacterProfile> p,
                                   engine::SkinnedMesh& faceMesh, engine::AudioSource& voiceSource,
                                   engine::Node* headNode)
    : SceneComponent(node), profile(std::move(p)), face(&faceMesh), voice(&voiceSource), head(headNode) {
    // emplace keeps the first index when two shapes share a name.
    for (int i = 0; i < face->BlendShapeCount(); ++i)
        index.emplace(std::string(face->GetBlendShapeName(i)), i);
    if (head) headRest = head->LocalRotation;
    blink.Duration = 0.15f;
    blink.IntervalMin = 2;
    blink.IntervalMax = 6;
    blink.NextBlink = float(engine::Time::SinceStart()) + engine::Random::Range(2, 5);
    SetEmotion(Emotion::Neutral, 1);
}

void BlendshapeAvatar::SetEmotion(Emotion e, float i) {
    // Shapes of the previous emotion lose their target here but stay in current, so Update eases
    // them back to 0 instead of dropping them at once.
    target.clear();
    float k = motion::Clamp01(i);
    for (const ExpressionPreset& preset : profile->expressions) {
        if (preset.emotion != e) continue;
        for (const BlendWeight& w : preset.weights)
            target[w.blendshape] = k * w.weight;
    }
}

void BlendshapeAvatar::SetState(AvatarState s) {
    state = s;
    switch (s) {
        case AvatarState::Idle:
            SetEmotion(Emotion::Neutral, 1);
            break;
        case AvatarState::Listening:
            SetEmotion(Emotion::Encouraging, 0.5f);
            break;
        case AvatarState::Thinking:
            SetEmotion(Emotion::Thinking, 0.8f);
            break;
        case AvatarState::Speaking:
            break;
    }
}

float BlendshapeAvatar::Current(const std::string& name) const {
    auto it = current.find(name);
    return it == current.end() ? 0 : it->second;
}

float BlendshapeAvatar::TargetWeight(const std::string& name) const {
    auto it = target.find(name);
    return it == target.end() ? 0 : it->second;
}

void BlendshapeAvatar::Update() {
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());

    auto write = [&](const std::string& name, float weight) {
        auto it = index.find(name);
        if (it != index.end()) face->SetBlendShapeWeight(it->second, weight);
    };

    // 1. Expressions: every name current or targeted eases towards its target (0 when untargeted).
    for (const auto& [name, w] : target)
        current.try_emplace(name, 0.0f);
    // With speed 6 and dt 1/60 a step covers 1 - e^-0.1, about 9.5% of the gap: 0 towards 40 gives
    // 3.8.
    for (auto& [name, value] : current) {
        value = motion::Approach(value, TargetWeight(name), expressionSpeed, dt);
        // The eyelids belong to the blink below; an expression that names them has no effect on
        // the mesh.
        if (name != profile->blinkLeft && name != profile->blinkRight) write(name, value);
    }

    // 2. Blink; nothing is written between blinks.
    float closure = blink.Step(now, dt);
    // Stepped is tested, not closure, because the closing frame of a blink must still write 0 to
    // reopen the eyes.
    if (blink.Stepped) {
        write(profile->blinkLeft, closure * 100);
        write(profile->blinkRight, closure * 100);
    }

    // 3. Head.
    if (head) HeadSway.Apply(*head, headRest, state, now, 0, dt);
}

}  // namespace tutor
