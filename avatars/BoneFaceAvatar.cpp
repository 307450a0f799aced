/*
 * Animates a face by offsetting bones from their rest poses. Init records those poses, turns the
 * model to the camera, measures the face and finds the jaw's opening direction; Frame and Update
 * rely on these results. Update eases the emotion, derives mouth opening and vowel shape from the
 * voice, then places each bone afresh from its rest pose, so that nothing accumulates between
 * frames. Until Init has recorded bones, Update does nothing.
 */
#include "avatars/BoneFaceAvatar.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor {

using engine::Node;
using engine::Quaternion;
using engine::Vector3;

namespace {

// In field order: 0.8° at rest and 2° when speaking, rates 0.5 and 0.4, gestures on, a thinking
// tilt of 3 and roll on.
const motion::Sway ModelSway{0.8f, 2, 0.5f, 0.4f, true, 3, true};

// Signed amounts before intensity: negative smile lowers the lip corners and negative brow lowers
// both brows, while browSide acts on Brow.L alone.
struct FaceTargets {
    float smile, brow, browSide;
};

FaceTargets TargetsFor(Emotion e) {
    switch (e) {
        case Emotion::Happy:
            return {1.0f, 0.25f, 0};
        case Emotion::Encouraging:
            return {0.55f, 0.2f, 0};
        case Emotion::Thinking:
            return {-0.05f, 0.2f, 1};
        case Emotion::Surprised:
            return {0, 0.9f, 0};
        case Emotion::Concerned:
            return {-0.5f, -0.4f, 0};
        case Emotion::Neutral:
            break;
    }
    return {0, 0, 0};
}

// tan(14°): half the 28° field of view.
constexpr float HalfFovTan = 0.249328f;

}  // namespace

Node* BoneFaceAvatar::B::parent() const {
    return t->Parent();
}

BoneFaceAvatar::BoneFaceAvatar(Node& node) : SceneComponent(node) {}

Node* BoneFaceAvatar::Find(std::string_view name) const {
    return model ? model->Find(name) : nullptr;
}

const BoneFaceAvatar::B* BoneFaceAvatar::Bone(std::string_view name) const {
    auto it = bones.find(name);
    return it == bones.end() ? nullptr : &it->second;
}

// The offset is added to the recorded rest position, not the present one, so calling this every
// frame causes no drift. With faceScale 0.15, an offset of 0.04 becomes 0.006 in world space
// before the parent's transform is undone.
void BoneFaceAvatar::Move(std::string_view name, Vector3 worldOffset) {
    auto it = bones.find(name);
    if (it == bones.end()) return;
    const B& b = it->second;
    Vector3 offset = worldOffset * faceScale;
    if (Node* p = b.parent()) offset = p->InverseTransformVector(offset);
    b.t->LocalPosition = b.pos + offset;
}

// The model is parented here before the bone check, so on false it still hangs under this node and
// the caller has to take it back. No bone has been recorded by then.
bool BoneFaceAvatar::Init(Node& m) {
    voice = GetNode().AddComponent<engine::AudioSource>();
    model = &m;
    m.SetParent(&GetNode(), false);

    head = Find("Head");
    Node* jaw = Find("Jaw");
    Node* lowerLip = Find("LowerLip");
    if (!head || !jaw || !lowerLip) return false;

    for (std::string_view name : Names)
        if (Node* n = Find(name)) bones[std::string(name)] = B{n, n->LocalPosition, n->LocalRotation};

    // The turn has to come before the bounds and modelRest are taken: both must describe the
    // turned model, and the sway, which works from modelRest, would otherwise pull it back round.
    if (Node* nose = Find("Nose")) motion::FaceCamera(m, *nose, *head);

    engine::SkinnedMesh* firstMesh = nullptr;
    for (engine::SkinnedMesh* smr : m.GetComponentsInChildren<engine::SkinnedMesh>(false)) {
        if (smr->Enabled) {
            firstMesh = smr;
            break;
        }
    }
    // Without an enabled mesh, a unit box around the head stands in for the face.
    bounds = firstMesh ? firstMesh->WorldBounds() : engine::Bounds(head->Position(), Vector3::One());
    // Offsets are tuned for a face 2 units high: a height of 0.3 gives 0.15, and the floor of 0.1
    // keeps a very flat box from stopping all movement.
    faceScale = std::max(bounds.Size().y / 2, 0.1f);

    // Which way does the jaw open? Try ±12° about each local axis and keep the one that drops the lip most.
    const Quaternion jawRest = jaw->LocalRotation;
    const float y0 = lowerLip->Position().y;
    // Starting at 0 means only a trial that lowers the lip counts. If none does, the defaults of x
    // axis and sign 1 remain; on a tie the earlier trial wins.
    float best = 0;
    const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vector3& axis : axes) {
        for (float sign : {1.0f, -1.0f}) {
            jaw->LocalRotation = jawRest * Quaternion::AngleAxis(sign * 12, axis);
            float d = lowerLip->Position().y - y0;
            if (d < best) {
                best = d;
                jawAxis = axis;
                jawSign = sign;
            }
        }
    }
    // Undoes the last trial, which left the jaw at -12° about z.
    jaw->LocalRotation = jawRest;

    modelRest = m.LocalRotation;
    engine::Log::Info("BONEFACE bounds=" + motion::Format(bounds.center) +
                      " size=" + motion::Format(bounds.Size()) + " head=" + motion::Format(head->Position()) +
                      " bones=" + std::to_string(bones.size()) + " jawAxis=" + motion::Format(jawAxis) +
                      " sign=" + motion::Format(jawSign, 0) + " lipDrop=" + motion::Format(best, 3) +
                      " modelRot=" + motion::Format(m.Rotation().EulerAngles()));
    return true;
}

void BoneFaceAvatar::Frame(engine::Camera& camera) {
    float h = bounds.Size().y;
    camera.FieldOfView = 28;
    camera.NearClipPlane = 0.05f;
    camera.FarClipPlane = 40;
    Node& cam = camera.GetNode();
    cam.SetRotation(Quaternion::Identity());
    Vector3 c = bounds.center;
    // At this distance half the view height is 0.58 h, so the picture spans 1.16 h. For h = 0.3
    // the camera stands 0.174 / 0.249328, about 0.70, in front of the centre and 0.0255 above it.
    cam.SetPosition({c.x, c.y + 0.085f * h, c.z - 0.58f * h / HalfFovTan});
}

void BoneFaceAvatar::SetEmotion(Emotion e, float i) {
    mood.SetEmotion(e, i);
}

void BoneFaceAvatar::SetState(AvatarState s) {
    mood.SetState(s);
}

void BoneFaceAvatar::Update() {
    if (bones.empty()) return;
    const float now = float(engine::Time::SinceStart());
    const float dt = float(engine::Time::DeltaTime());
    const bool playing = motion::IsPlaying(voice);

    // 1. Emotion.
    FaceTargets t = TargetsFor(mood.Expression);
    smile = motion::Approach(smile, t.smile * mood.Intensity, 9, dt);
    brow = motion::Approach(brow, t.brow * mood.Intensity, 9, dt);
    browSide = motion::Approach(browSide, t.browSide * mood.Intensity, 9, dt);

    // 2. Lip-sync level.
    float level = motion::VoiceLevel(voice, samples);
    // With gain 14 a level of about 0.071 (1/14) already asks for a fully open mouth.
    lips.Follow(level, 14, dt);
    const float m = lips.Open;

    // 3. Vowel cycle: open, stretched, funnel, slightly stretched.
    float phase = motion::VowelPhase(vowelClock, playing, dt);
    // s stretches the lips and f funnels them; phases below 1 leave both at 0, the plain open
    // mouth.
    float s = 0, f = 0;
    if (phase >= 3) {
        s = 0.015f;
    } else if (phase >= 2) {
        f = 1;
    } else if (phase >= 1) {
        s = 0.03f;
    }

    // 4. Jaw.
    if (const B* jaw = Bone("Jaw"))
        jaw->t->LocalRotation = jaw->rot * Quaternion::AngleAxis(m * jawSign * 10, jawAxis);

    // 5. Lips and face.
    float happy = std::max(smile, 0.0f);
    // Positive x sends LipCorner.L towards -x and LipCorner.R towards +x. Fully open without a
    // smile, the stretched phase gives 0.03 and the funnel -0.022. Using happy keeps a frown out
    // of x.
    float x = s * m + happy * 0.015f - 0.022f * f * m;
    // Here the signed smile is used, so Concerned at full intensity lowers the corners by 0.02.
    float y = smile * 0.04f - 0.012f * f;
    Move("LipCorner.L", {-x, y, 0});
    Move("LipCorner.R", {x, y, 0});
    Move("UpperLip", {0, 0.012f * m + 0.006f * smile, 0});
    Move("Cheek.L", {0, 0.02f * happy, 0});
    Move("Cheek.R", {0, 0.02f * happy, 0});
    Move("Nose", {0, 0.006f * happy, 0});
    // Thinking at 0.8 settles at brow 0.16 and browSide 0.8: this brow rises 0.0336, the other
    // 0.0096.
    Move("Brow.L", {0, 0.06f * brow + 0.03f * browSide, 0});
    Move("Brow.R", {0, 0.06f * brow, 0});

    // 6. Sway of the whole model.
    if (model) ModelSway.Apply(*model, modelRest, mood.State, now, lips.Open, dt);

    // 7. Diagnostics while speaking.
    if (playing && now >= nextLog) {
        // nextLog starts at 0, so the first speaking frame logs, then at most one line a second
        // follows.
        nextLog = now + 1;
        engine::Log::Info("BONEFACE lip rms=" + motion::Format(level, 3) +
                          " mouth=" + motion::Format(lips.Open, 2));
    }
}

}  // namespace tutor
