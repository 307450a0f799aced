/*
 * Animates a character's face through named blend shapes, together with its jaw and head bones.
 * Init indexes the shapes of all meshes by name, finds the bones, poses the model and records the
 * rest rotations, and it must succeed before Update does anything. Each Update then collects
 * target weights from the mood, the voice and the blinker, eases the applied weights towards them
 * and writes those to the meshes. The jaw bone and the head sway come last, because they use the
 * weights and mouth opening worked out earlier in the same frame.
 */
#include "avatars/ArkitAvatar.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderable.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

const motion::Sway HeadSway{1, 2.5f, 0.5f, 0.4f, true, 4, true};

// Bounds: a box from the head (or the origin) grown around every active renderer.
engine::Bounds ModelBox(Node& model, Node* head) {
    // Starts as a box of zero size, so this starting point is always inside the result, and a
    // model with no enabled renderer gives just that point.
    engine::Bounds box(head ? head->Position() : Vector3{}, Vector3{});
    for (engine::Renderable* r : model.GetComponentsInChildren<engine::Renderable>(false))
        if (r->Enabled) box.Encapsulate(r->WorldBounds());
    return box;
}

}  // namespace

ArkitAvatar::ArkitAvatar(Node& node) : SceneComponent(node) {}

// The returned tables are static and their names are literals, so targets can keep views of them.
// Neutral gives an empty preset. A name the model lacks does no harm, as Update skips it.
const ArkitAvatar::Preset& ArkitAvatar::PresetFor(Emotion e) {
    static const Preset none;
    static const Preset happy = {{"mouthSmileLeft", 0.7f},  {"mouthSmileRight", 0.7f},
                                 {"cheekSquintLeft", 0.3f}, {"cheekSquintRight", 0.3f},
                                 {"eyeSquintLeft", 0.15f},  {"eyeSquintRight", 0.15f}};
    static const Preset encouraging = {
        {"mouthSmileLeft", 0.4f}, {"mouthSmileRight", 0.4f}, {"browInnerUp", 0.25f}};
    // The left eye looking out and the right eye looking in turn both eyes to the same side, the
    // character's left.
    static const Preset thinking = {{"browInnerUp", 0.4f},     {"eyeLookUpLeft", 0.35f},
                                    {"eyeLookUpRight", 0.35f}, {"eyeLookOutLeft", 0.2f},
                                    {"eyeLookInRight", 0.2f},  {"mouthLeft", 0.25f}};
    // The jawOpen here competes with speech, and Raise keeps the larger. At full intensity the
    // 0.22 holds until the lip-sync asks for more.
    static const Preset surprised = {{"eyeWideLeft", 0.8f},      {"eyeWideRight", 0.8f},
                                     {"browInnerUp", 0.7f},      {"browOuterUpLeft", 0.7f},
                                     {"browOuterUpRight", 0.7f}, {"jawOpen", 0.22f}};
    static const Preset concerned = {{"browInnerUp", 0.6f},
                                     {"mouthFrownLeft", 0.4f},
                                     {"mouthFrownRight", 0.4f},
                                     {"browDownLeft", 0.15f},
                                     {"browDownRight", 0.15f}};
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

// Takes the model under this node and prepares it. On false the voice source has been added and
// the model is already parented here, but shapes is empty, so Update returns at once.
bool ArkitAvatar::Init(Node& model) {
    voice = GetNode().AddComponent<engine::AudioSource>();
    model.SetParent(&GetNode(), false);

    for (engine::SkinnedMesh* smr : model.GetComponentsInChildren<engine::SkinnedMesh>(true)) {
        if (smr->GetMesh() == nullptr) continue;
        // One name may occur on several meshes. All of them are kept under that name, so they move
        // together with one weight.
        for (int i = 0; i < smr->BlendShapeCount(); ++i)
            shapes[std::string(smr->GetBlendShapeName(i))].push_back({smr, i});
    }
    // Without jawOpen there is no lip-sync, so the model is refused and the index emptied.
    if (!shapes.contains("jawOpen")) {
        shapes.clear();
        return false;
    }

    // Switched off before ModelBox runs, which leaves these renderers out of the logged bounds.
    for (engine::Renderable* r : model.GetComponentsInChildren<engine::Renderable>(true))
        if (r->GetNode().Name().find("Cornea") != std::string::npos) r->Enabled = false;

    head = motion::FindAny(model, {"Head", "CC_Base_Head"});
    neck = motion::FindAny(model, {"Neck", "CC_Base_NeckTwist01"});
    jaw = model.Find("CC_Base_JawRoot");
    // Update sets the jaw as this rest times an angle, so the rotation does not add up from frame
    // to frame.
    if (jaw) jawRest = jaw->LocalRotation;
    Node* eye = motion::FindAny(model, {"LeftEye", "CC_Base_L_Eye"});

    // Which way the face looks is judged by the eye's position relative to the head, so both nodes
    // are needed.
    if (head && eye) motion::FaceCamera(model, *eye, *head);

    struct ArmPair {
        std::string_view upper, lower;
        float side;
    };
    static constexpr ArmPair Arms[] = {{"LeftArm", "LeftForeArm", 1},
                                       {"RightArm", "RightForeArm", -1},
                                       {"CC_Base_L_Upperarm", "CC_Base_L_Forearm", 1},
                                       {"CC_Base_R_Upperarm", "CC_Base_R_Forearm", -1}};
    // Both naming schemes are tried, and a pair with a missing bone is passed over. The side
    // mirrors the lean: 0.1 sideways for 1 down is about 6 degrees from the vertical.
    for (const ArmPair& arm : Arms) {
        Node* upper = model.Find(arm.upper);
        Node* lower = model.Find(arm.lower);
        if (upper && lower) motion::RelaxArm(model, *upper, *lower, arm.side, 0.1f);
    }

    if (head) headRest = head->LocalRotation;

    engine::Bounds box = ModelBox(model, head);
    std::string eyeDz = head && eye ? motion::Format(eye->Position().z - head->Position().z, 3) : "n/a";
    engine::Log::Info("ARKIT head=" + (head ? motion::Format(head->Position()) : std::string("none")) +
                      " eyeDz=" + eyeDz + " modelRot=" + motion::Format(model.Rotation().EulerAngles()) +
                      " bounds=" + motion::Format(box.center) + " size=" + motion::Format(box.Size()) +
                      " jaw=" + (jaw ? "True" : "False"));

    blink.ScheduleFirst(2);
    return true;
}

// A model without a head bone is framed at the fallback height of 1.62.
void ArkitAvatar::Frame(engine::Camera& camera) {
    motion::FrameHead(camera, head,
                      {.fieldOfView = 24, .lift = 0.02f, .distance = 1.85f, .fallbackHeight = 1.62f});
}

void ArkitAvatar::SetEmotion(Emotion e, float i) {
    mood.SetEmotion(e, i);
}

// Every state but Speaking also replaces the expression and intensity, so an emotion meant to last
// has to be set after the state.
void ArkitAvatar::SetState(AvatarState s) {
    mood.SetState(s);
}

float ArkitAvatar::Current(std::string_view name) const {
    return motion::WeightOf(current, name);
}

// The pointer leads into targets and is invalid after the next emplace_back or clear, so use it at
// once.
float* ArkitAvatar::Target(std::string_view name) {
    for (auto& [n, w] : targets)
        if (n == name) return &w;
    return nullptr;
}

// Takes the larger of the two weights, so speech can open the mouth further than the emotion does
// but never closes it.
void ArkitAvatar::Raise(std::string_view name, float value) {
    if (float* t = Target(name)) {
        *t = std::max(*t, value);
    } else {
        targets.emplace_back(name, std::max(0.0f, value));
    }
}

void ArkitAvatar::Update() {
    if (shapes.empty()) return;
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());
    const bool playing = motion::IsPlaying(voice);

    // 1. Emotion targets.
    targets.clear();
    for (const auto& [name, w] : PresetFor(mood.Expression))
        targets.emplace_back(name, mood.Intensity * w);

    // 2. Lip-sync level.
    float level = motion::VoiceLevel(voice, samples);
    // The level is multiplied by 9 and limited to 1, so an RMS of about 0.11 already asks for a
    // fully open mouth.
    lips.Follow(level, 9, dt);

    // 3. Diagnostics while speaking.
    if (playing && now >= nextLog) {
        // Limits the log to about one line a second while the voice plays.
        nextLog = now + 1;
        // Weights are applied further down, so this is the value from the previous frame, or -1 if
        // jawOpen was never applied.
        float jawNow = Current("jawOpen");
        engine::Log::Info("ARKIT lip rms=" + motion::Format(level, 3) +
                          " mouth=" + motion::Format(lips.Open, 2) +
                          " jawOpen=" + motion::Format(jawNow < 0 ? -1 : jawNow, 2) +
                          " shapes=" + std::to_string(shapes.size()));
    }

    // 4. Vowel cycle: wide open, stretched, funnel, pucker.
    float phase = motion::VowelPhase(vowelClock, playing, dt);
    // Full strength is reached at an opening of about 0.45. A steady RMS of 0.05 gives an opening
    // of 0.45 and so f = 0.99.
    float f = motion::Clamp01(lips.Open * 2.2f);
    Raise("jawOpen", f * (phase < 1 ? 0.85f : 0.55f));
    if (phase >= 1 && phase < 2) {
        Raise("mouthStretchLeft", f * 0.5f);
        Raise("mouthStretchRight", f * 0.5f);
    } else if (phase >= 2 && phase < 3) {
        Raise("mouthFunnel", f * 0.7f);
    } else if (phase >= 3) {
        Raise("mouthPucker", f * 0.55f);
    }

    // 5. Blink.
    float closure = blink.Step(now, dt);
    // The blink is assigned and not raised, so it replaces any other target for the eyelids, also
    // when the closure is 0.
    if (float* t = Target("eyeBlinkLeft")) {
        *t = closure;
    } else {
        targets.emplace_back("eyeBlinkLeft", closure);
    }
    if (float* t = Target("eyeBlinkRight")) {
        *t = closure;
    } else {
        targets.emplace_back("eyeBlinkRight", closure);
    }

    // 6. Apply: names applied before (relaxing to 0 when no longer targeted), then new targets.
    auto apply = [&](std::string_view name, float& value, float target) {
        // Weights are kept as 0..1 and written to the mesh as 0..100. At 60 frames a second a rate
        // of 9 covers about 14% of the remaining distance each frame.
        value = motion::Approach(value, target, 9, dt);
        // The result is not compared with end(): a name enters current only after shapes.contains
        // has accepted it, and shapes does not change after Init. Keep that check if names are
        // added elsewhere.
        auto it = shapes.find(name);
        for (const Shape& s : it->second)
            s.smr->SetBlendShapeWeight(s.index, value * 100);
    };
    // Entries are never removed. A shape that is no longer targeted eases back to 0 instead of
    // snapping shut.
    for (auto& [name, value] : current) {
        float* t = Target(name);
        apply(name, value, t ? *t : 0);
    }
    for (const auto& [name, target] : targets) {
        // Names already in current were handled by the loop above, and applying them again would
        // ease them twice in one frame.
        if (Current(name) >= 0 || !shapes.contains(name)) continue;
        current.emplace_back(std::string(name), 0.0f);
        apply(name, current.back().second, target);
    }

    // 7. Jaw bone follows jawOpen.
    float jawOpen = Current("jawOpen");
    // A jawOpen weight of 0.5 turns the bone by -11 degrees from its rest.
    if (jaw && jawOpen >= 0)
        jaw->LocalRotation = jawRest * Quaternion::AngleAxis(JawAngle * jawOpen, Vector3::Right());

    // 8. Head.
    if (head) HeadSway.Apply(*head, headRest, mood.State, now, lips.Open, dt);
}

}  // namespace tutor
