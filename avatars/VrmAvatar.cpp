/*
 * Drives a model's face through blend shapes whose names contain "Fcl_". Init indexes those shapes
 * by key, poses the rig and remembers the head's rest rotation; a model without the A mouth shape
 * is refused. Update turns the mood into target weights and adds lip-sync, blinking and head sway.
 * Expression and mouth weights pass through Smooth, which keeps their eased values in a list, and
 * Set, which writes them to the meshes.
 */
#include "avatars/VrmAvatar.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/scene/HumanoidRig.h"
#include "engine/scene/Node.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {
const motion::Sway HeadSway{1.2f, 3, 0.5f, 0.4f, true, 5, true};
}  // namespace

VrmAvatar::VrmAvatar(Node& node) : SceneComponent(node) {}

// Weights are on the 0..100 scale at full intensity. The presets are static, so the returned
// reference stays valid.
const VrmAvatar::Preset& VrmAvatar::PresetFor(Emotion e) {
    static const Preset none;
    static const Preset happy = {{"Fcl_ALL_Joy", 55}, {"Fcl_BRW_Joy", 40}};
    static const Preset encouraging = {{"Fcl_ALL_Fun", 45}, {"Fcl_BRW_Fun", 40}};
    static const Preset thinking = {{"Fcl_BRW_Sorrow", 35}, {"Fcl_MTH_Sorrow", 12}};
    static const Preset surprised = {{"Fcl_EYE_Surprised", 80}, {"Fcl_BRW_Surprised", 80}, {"Fcl_MTH_O", 25}};
    static const Preset concerned = {{"Fcl_ALL_Sorrow", 50}, {"Fcl_BRW_Sorrow", 60}};
    switch (e) {
        case Emotion::Happy:
            return happy;
        case Emotion::Encouraging:
            return encouraging;
        case Emotion::Thinking:
            return thinking;
        case Emotion::Surprised:
            return surprised;
        case Emotion::Concerned:
            return concerned;
        case Emotion::Neutral:
            break;
    }
    return none;
}

bool VrmAvatar::Init(Node& model) {
    voice = GetNode().AddComponent<engine::AudioSource>();
    model.SetParent(&GetNode(), false);
    model.SetName("Model");
    model.LocalPosition = Vector3::Zero();
    model.LocalRotation = Quaternion::Identity();

    for (engine::SkinnedMesh* smr : model.GetComponentsInChildren<engine::SkinnedMesh>(true)) {
        if (smr->GetMesh() == nullptr) continue;
        for (int i = 0; i < smr->BlendShapeCount(); ++i) {
            std::string_view name = smr->GetBlendShapeName(i);
            // The key starts at the last "Fcl_", which drops any prefix: "Face_Fcl_MTH_A" is filed
            // under "Fcl_MTH_A". Several meshes may share a key, hence a list for each one.
            std::size_t at = name.rfind("Fcl_");
            if (at == std::string_view::npos) continue;
            shapes[std::string(name.substr(at))].push_back({smr, i});
        }
    }
    if (!shapes.contains("Fcl_MTH_A")) {
        // With the index empty, Update returns at once, so a refused avatar leaves the model's
        // face alone.
        shapes.clear();
        return false;
    }

    auto* rig = model.GetComponentInChildren<engine::HumanoidRig>(true);
    if (rig && rig->IsHuman()) {
        headBone = rig->GetBone("Head");
        Node* eye = rig->GetBone("LeftEye");
        // One eye is enough; the right one stands in when the rig has no left. Without an eye or a
        // head bone the step is skipped.
        if (!eye) eye = rig->GetBone("RightEye");
        if (eye && headBone) motion::FaceCamera(rig->Root(), *eye, *headBone);
        struct ArmPair {
            std::string_view upper, lower;
            float side;
        };
        static constexpr ArmPair Arms[] = {{"LeftUpperArm", "LeftLowerArm", 1},
                                           {"RightUpperArm", "RightLowerArm", -1}};
        for (const ArmPair& arm : Arms) {
            Node* upper = rig->GetBone(arm.upper);
            Node* lower = rig->GetBone(arm.lower);
            // An arm missing either bone keeps the pose it came with.
            if (upper && lower) motion::RelaxArm(rig->Root(), *upper, *lower, arm.side, 0.12f);
        }
    }
    // Read after the posing steps above and before the first sway, so Update always has the same
    // rotation to sway from.
    if (headBone) headRest = headBone->LocalRotation;
    blink.ScheduleFirst(2);
    return true;
}

void VrmAvatar::Frame(engine::Camera& camera) {
    // headBone is null here for a model with no human rig or no "Head" bone.
    motion::FrameHead(camera, headBone,
                      {.fieldOfView = 26, .lift = 0.03f, .distance = 1.6f, .fallbackHeight = 1.48f});
}

void VrmAvatar::SetEmotion(Emotion e, float i) {
    mood.SetEmotion(e, i);
}

void VrmAvatar::SetState(AvatarState s) {
    mood.SetState(s);
}

float VrmAvatar::Current(std::string_view key) const {
    // Looks in the eased values, not on the mesh. Update writes the eyelids without Smooth, so
    // their weight is not recorded here.
    return motion::WeightOf(current, key);
}

void VrmAvatar::Set(std::string_view key, float weight) {
    auto it = shapes.find(key);
    // Apart from the A mouth shape a model may lack any key, so a missing one is ignored.
    if (it == shapes.end()) return;
    for (const Shape& s : it->second)
        s.smr->SetBlendShapeWeight(s.index, weight);
}

float VrmAvatar::Smooth(std::string_view key, float target, float speed) {
    const float dt = float(engine::Time::DeltaTime());
    for (auto& [k, w] : current) {
        if (k != key) continue;
        w = motion::Approach(w, target, speed, dt);
        return w;
    }
    // A key seen for the first time eases up from 0. Adding it can move the list's storage, so
    // callers must not hold references or views into current across this call.
    current.emplace_back(std::string(key), motion::Approach(0, target, speed, dt));
    return current.back().second;
}

void VrmAvatar::Update() {
    if (shapes.empty()) return;
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());
    const bool playing = motion::IsPlaying(voice);

    // 1. Expressions; mouth keys and the eyelids are left to their own steps.
    targets.clear();
    // Happy at intensity 0.5 aims for 27.5 on "Fcl_ALL_Joy" and 20 on "Fcl_BRW_Joy".
    for (const auto& [name, w] : PresetFor(mood.Expression))
        targets.emplace_back(name, mood.Intensity * w);
    for (const auto& [key, w] : current) {
        // A key eased earlier that the present preset does not name gets a target of 0, so the old
        // expression fades out instead of staying on the face. Targets are gathered before any are
        // applied because Smooth may grow the list being walked here.
        bool targeted = false;
        for (const auto& [name, t] : targets)
            targeted = targeted || name == key;
        if (targeted || key.starts_with("Fcl_MTH_") || key == "Fcl_EYE_Close") continue;
        targets.emplace_back(key, 0.0f);
    }
    for (const auto& [name, t] : targets) {
        // Smooth may add to `current`, which `name` can point into: copy the key first.
        std::string key(name);
        Set(key, Smooth(key, t, 6));
    }

    // 2. Lip-sync level.
    lips.Follow(motion::VoiceLevel(voice, samples), 9, dt);
    const float m = lips.Open;

    // 3. Vowel cycle over A, E, O, I.
    float phase = motion::VowelPhase(vowelClock, playing, dt);
    // In the first quarter of the cycle A stands alone; later another vowel leads and A keeps a
    // smaller share. At phase 2.4 with the mouth half open, A aims for 20 and O for 40. In silence
    // m falls and closes them all.
    float a = 1, e = 0, o = 0, i = 0;
    if (phase >= 3) {
        a = 0.3f, i = 0.8f;
    } else if (phase >= 2) {
        a = 0.4f, o = 0.8f;
    } else if (phase >= 1) {
        a = 0.35f, e = 0.8f;
    }
    // Speed 30 against 6 for expressions: the mouth has to keep up with speech.
    Set("Fcl_MTH_A", Smooth("Fcl_MTH_A", a * m * 100, 30));
    // The 25 repeats the Surprised preset's O weight. This line writes the same key after the
    // expression step and would otherwise pull it back to 0 in silence.
    Set("Fcl_MTH_O", Smooth("Fcl_MTH_O", o * m * 100 + (mood.Expression == Emotion::Surprised ? 25 : 0), 30));
    Set("Fcl_MTH_E", Smooth("Fcl_MTH_E", e * m * 100, 30));
    Set("Fcl_MTH_I", Smooth("Fcl_MTH_I", i * m * 100, 30));

    // 4. Blink, unsmoothed.
    Set("Fcl_EYE_Close", blink.Step(now, dt) * 100);

    // 5. Head.
    if (headBone) HeadSway.Apply(*headBone, headRest, mood.State, now, lips.Open, dt);
}

}  // namespace tutor
