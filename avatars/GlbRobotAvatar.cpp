/*
 * Animates a robot model through its named clips and shows moods as gestures and a few morphs.
 * Init has to succeed first, as it collects the clip names, morph slots and bounds the rest relies
 * on. SetEmotion and SetState store values and may start a gesture; Update then returns finished
 * gestures to Idle, scales the body with the voice, times the nods and eases the morphs. Play and
 * Gesture share the record of the current clip, which Update reads to decide when to go back.
 */
#include "avatars/GlbRobotAvatar.h"

#include <cmath>
#include <stdexcept>

#include "avatars/AvatarMotion.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderable.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {
// tan(15°): half the 30° field of view.
constexpr float HalfFovTan = 0.2679492f;
}  // namespace

GlbRobotAvatar::GlbRobotAvatar(Node& node) : SceneComponent(node) {}

std::string_view GlbRobotAvatar::GestureFor(Emotion e) {
    switch (e) {
        case Emotion::Happy:
            return "ThumbsUp";
        case Emotion::Encouraging:
            return "Wave";
        case Emotion::Surprised:
            return "Jump";
        case Emotion::Concerned:
            return "No";
        case Emotion::Neutral:
        case Emotion::Thinking:
            break;
    }
    // Thinking has no gesture here because SetState starts its "No" directly.
    return {};
}

bool GlbRobotAvatar::Init(Node& m) {
    voice = GetNode().AddComponent<engine::AudioSource>();
    model = &m;
    m.SetParent(&GetNode(), false);

    // The first enabled player is used and disabled ones are passed over; if none is enabled, a
    // new player is added.
    for (engine::AnimationPlayer* p : m.GetComponentsInChildren<engine::AnimationPlayer>(false)) {
        if (p->Enabled) {
            anim = p;
            break;
        }
    }
    if (!anim) anim = m.AddComponent<engine::AnimationPlayer>();
    for (const std::string& name : anim->ClipNames())
        clips.insert(name);

    for (engine::SkinnedMesh* smr : m.GetComponentsInChildren<engine::SkinnedMesh>(true)) {
        for (int i = 0; i < smr->BlendShapeCount(); ++i) {
            // Matching the ending lets a name carry any prefix. One face pointer serves all three
            // slots, and the last match wins, so the indices belong together only when a model
            // keeps these morphs on one mesh.
            std::string_view name = smr->GetBlendShapeName(i);
            int* slot = name.ends_with("Angry")       ? &morphAngry
                        : name.ends_with("Surprised") ? &morphSurprised
                        : name.ends_with("Sad")       ? &morphSad
                                                      : nullptr;
            if (!slot) continue;
            face = smr;
            *slot = i;
        }
    }

    // Update falls back to "Idle" after each gesture, so a model without it is declined.
    if (!clips.contains("Idle")) return false;

    for (std::string_view loop : {"Idle", "Walking", "Running", "Dance"})
        if (auto* s = anim->GetState(loop)) s->Wrap = engine::AnimationWrap::Loop;
    for (std::string_view once : {"Wave", "Yes", "No", "ThumbsUp", "Jump"})
        if (auto* s = anim->GetState(once)) s->Wrap = engine::AnimationWrap::Once;
    Play("Idle", 0);

    // The box starts from the first enabled renderer, not from the default one, which would
    // otherwise become part of the union.
    bool first = true;
    for (engine::Renderable* r : m.GetComponentsInChildren<engine::Renderable>(false)) {
        if (!r->Enabled) continue;
        engine::Bounds b = r->WorldBounds();
        if (first) {
            bounds = b;
            first = false;
        } else {
            bounds.Encapsulate(b);
        }
    }
    if (first) throw std::runtime_error("robot: the model has no renderer to frame");

    nextGesture = float(engine::Time::SinceStart()) + engine::Random::Range(6, 10);
    return true;
}

void GlbRobotAvatar::Frame(engine::Camera& camera) {
    // h is the visible height: the model plus 40 %. Dividing half of it by the tangent of half the
    // view angle gives the distance at which h just fills the picture. A model 2 units tall gives
    // h = 2.8 and a distance of 1.4 / 0.268, about 5.2. The 0.1 floor keeps a flat model from
    // putting the camera at its centre.
    float h = std::max(bounds.Size().y, 0.1f) * 1.4f;
    camera.FieldOfView = 30;
    camera.NearClipPlane = 0.05f;
    camera.FarClipPlane = 60;
    Node& cam = camera.GetNode();
    cam.SetRotation(Quaternion::Identity());
    Vector3 c = bounds.center;
    cam.SetPosition({c.x, c.y + 0.04f * h, c.z - 0.5f * h / HalfFovTan});
}

void GlbRobotAvatar::SetEmotion(Emotion e, float /*intensity*/) {
    // Repeating the current emotion does not start its gesture again.
    if (e == emotion) return;
    emotion = e;
    // The emotion is already stored, so the morphs still follow it while thinking; only the
    // gesture is dropped, and it is not made up for later.
    if (state == AvatarState::Thinking) return;
    std::string_view gesture = GestureFor(e);
    if (!gesture.empty()) Gesture(gesture);
}

void GlbRobotAvatar::SetState(AvatarState s) {
    state = s;
    if (s == AvatarState::Idle) {
        // Back to Neutral, so that the next emotion counts as new and plays its gesture even if it
        // is the same as before. Listening and Speaking leave the emotion alone.
        emotion = Emotion::Neutral;
    } else if (s == AvatarState::Thinking) {
        emotion = Emotion::Thinking;
        Gesture("No");
    }
}

void GlbRobotAvatar::Play(std::string_view name, float fade) {
    // An unknown clip changes nothing, current included, so current names only clips the player
    // has.
    if (!anim || !clips.contains(name)) return;
    if (fade <= 0) {
        anim->Play(name);
    } else {
        anim->CrossFade(name, fade);
    }
    current = std::string(name);
}

void GlbRobotAvatar::Gesture(std::string_view name) {
    // A gesture already under way is left to run instead of starting over.
    if (!anim || !clips.contains(name) || anim->IsPlaying(name)) return;
    anim->CrossFade(name, 0.15f);
    current = std::string(name);
}

void GlbRobotAvatar::Update() {
    if (!anim) return;
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());

    // 1. Back to idle once a gesture is done.
    if (current != "Idle" && current != "Dance") {
        // Walking and Running loop, yet they are sent back to Idle like a gesture; only Idle and
        // Dance are exempt.
        const auto* s = anim->GetState(current);
        if (!anim->IsPlaying()) {
            Play("Idle", 0.25f);
        } else if (s && s->NormalizedTime() >= 0.97f) {
            // The fade starts shortly before the end, so it blends out of a clip that is still
            // moving: at 1.94 s of a 2 s gesture.
            Play("Idle", 0.3f);
        }
    }

    // 2. Breathe with the voice: taller by up to 3.5 %, volume kept.
    float raw = motion::VoiceLevel(voice, samples) * 9;
    level = motion::Approach(level, motion::Clamp01(raw), 18, dt);
    if (model) {
        float b = 1 + 0.035f * level;
        // Two sides of 1 / sqrt(b) times the height b make 1. At full level b is 1.035 and each
        // side about 0.983. The assignment replaces whatever scale the model came with.
        float side = 1 / std::sqrt(b);
        model->LocalScale = {side, b, side};
    }

    // 3. Nod now and then while speaking.
    if (now >= nextGesture) {
        if (state == AvatarState::Speaking) {
            Gesture("Yes");
            nextGesture = now + engine::Random::Range(5, 9);
        } else {
            // The timer moves on outside speech as well, so an overdue nod does not fire the
            // moment the tutor starts to speak.
            nextGesture = now + engine::Random::Range(8, 14);
        }
    }

    // 4. Emotion morphs.
    if (face) {
        // The share of the remaining way to go this frame, about 0.125 at 60 frames a second. The
        // exponential makes the easing take the same time at other frame rates.
        morphT = 1 - std::exp(-8 * dt);
        auto toward = [&](int index, float target) {
            // -1 marks a morph the model does not have.
            if (index < 0) return;
            float w = face->GetBlendShapeWeight(index);
            face->SetBlendShapeWeight(index, w + (target - w) * motion::Clamp01(morphT));
        };
        // No emotion raises Angry; easing it to 0 clears a weight the model may have come with.
        toward(morphAngry, 0);
        toward(morphSurprised, emotion == Emotion::Surprised  ? 100.0f
                               : emotion == Emotion::Thinking ? 30.0f
                                                              : 0.0f);
        toward(morphSad, emotion == Emotion::Concerned ? 100.0f : 0.0f);
    }
}

}  // namespace tutor
