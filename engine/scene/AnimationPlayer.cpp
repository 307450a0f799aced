/*
 * Plays named clips on a model's nodes, mixing those that run at the same time by weight. Play,
 * CrossFade and Stop set the states; Update passes the frame time to Advance, which moves weights
 * and times, calls Sample to write the pose and then resets the states that ended. Sample gathers
 * the weighted curve values per node and property before it touches a node, so a mix is written
 * once. A state contributes while it is Enabled with a weight above 0.
 */
#include "engine/scene/AnimationPlayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {

// The clip must not be null: its Wrap is read, before the pointer is moved into the state. Adding
// a name again replaces its state, time and weight included.
void AnimationPlayer::AddClip(AnimationClipPtr clip, std::string name) {
    State state;
    state.Wrap = clip->Wrap;
    state.Clip = std::move(clip);
    states[std::move(name)] = std::move(state);
}

std::vector<std::string> AnimationPlayer::ClipNames() const {
    std::vector<std::string> names;
    for (const auto& [name, state] : states)
        names.push_back(name);
    return names;
}

AnimationPlayer::State* AnimationPlayer::GetState(std::string_view name) {
    auto it = states.find(name);
    return it == states.end() ? nullptr : &it->second;
}

const AnimationPlayer::State* AnimationPlayer::GetState(std::string_view name) const {
    auto it = states.find(name);
    return it == states.end() ? nullptr : &it->second;
}

bool AnimationPlayer::Play(std::string_view name) {
    State* target = GetState(name);
    if (target == nullptr) return false;
    for (auto& [n, s] : states) {
        if (&s == target) continue;
        s.Enabled = false;
        s.Weight = s.TargetWeight = s.FadeRate = 0;
        s.Time = 0;
    }
    // A clip that is already running keeps its time, so repeated calls to Play do not restart it.
    if (!target->Enabled) target->Time = 0;
    target->Enabled = true;
    target->Weight = target->TargetWeight = 1;
    target->FadeRate = 0;
    Sample();
    return true;
}

void AnimationPlayer::CrossFade(std::string_view name, float fade) {
    State* target = GetState(name);
    if (target == nullptr) return;
    if (fade <= 0) {
        Play(name);
        return;
    }
    // Weight per second: a fade of 0.25 s gives 4, so a step of 0.1 s moves the weight by 0.4.
    float rate = 1.0f / fade;
    for (auto& [n, s] : states) {
        if (&s == target || !s.Enabled) continue;
        s.TargetWeight = 0;
        s.FadeRate = rate;
    }
    // A target still fading out from an earlier call carries on from its time and weight, which
    // avoids a jump.
    if (!target->Enabled) {
        target->Time = 0;
        target->Weight = 0;
    }
    target->Enabled = true;
    target->TargetWeight = 1;
    target->FadeRate = rate;
}

// Writes no pose, so the nodes stay as they were last sampled.
void AnimationPlayer::Stop() {
    for (auto& [n, s] : states) {
        s.Enabled = false;
        s.Weight = s.TargetWeight = s.FadeRate = 0;
        s.Time = 0;
    }
}

bool AnimationPlayer::IsPlaying(std::string_view name) const {
    const State* s = GetState(name);
    return s != nullptr && s->Enabled;
}

bool AnimationPlayer::IsPlaying() const {
    return std::any_of(states.begin(), states.end(), [](const auto& e) { return e.second.Enabled; });
}

void AnimationPlayer::Update() {
    Advance(float(Time::DeltaTime()));
}

void AnimationPlayer::Advance(float dt) {
    std::vector<State*> ended;
    for (auto& [n, s] : states) {
        if (!s.Enabled) continue;
        if (s.FadeRate > 0) {
            float step = s.FadeRate * dt;
            // The min and max stop exactly on the target, which lets the equality test below end
            // the fade.
            s.Weight = s.Weight < s.TargetWeight ? std::min(s.TargetWeight, s.Weight + step)
                                                 : std::max(s.TargetWeight, s.Weight - step);
            if (s.Weight == s.TargetWeight) s.FadeRate = 0;
        }
        s.Time += dt * s.Speed;
        if (s.Wrap == AnimationWrap::Once && s.Time >= s.Length()) {
            s.Time = s.Length();
            ended.push_back(&s);
        }
        // A clip can end and finish fading out in the same step and so be listed twice; the reset
        // below gives the same result both times.
        if (s.Weight <= 0 && s.TargetWeight <= 0) ended.push_back(&s);
    }
    // The last frame of a clip that ends is still shown; the state stops afterwards.
    Sample();
    for (State* s : ended) {
        s->Enabled = false;
        s->Time = 0;
        s->Weight = s->TargetWeight = s->FadeRate = 0;
    }
}

void AnimationPlayer::Sample() {
    struct Accumulator {
        Node* target;
        AnimatedProperty property;
        int width;
        float weight = 0;
        std::vector<float> sum;
        Quaternion first;
        bool hasFirst = false;
    };
    std::vector<Accumulator> acc;
    std::vector<float> value;
    for (auto& [n, s] : states) {
        if (!s.Enabled || s.Weight <= 0 || !s.Clip) continue;
        float t = s.Time;
        // The state's own time keeps growing; with a length of 2, time 5 is sampled at 1.
        if (s.Wrap == AnimationWrap::Loop && s.Length() > 0) t = std::fmod(t, s.Length());
        for (const AnimationCurve& curve : s.Clip->Curves) {
            if (curve.Target == nullptr || curve.Target->IsDestroyed() || curve.Width <= 0) continue;
            value.resize(std::size_t(curve.Width));
            curve.Evaluate(t, value.data());
            auto it = std::find_if(acc.begin(), acc.end(), [&](const Accumulator& a) {
                return a.target == curve.Target && a.property == curve.Property;
            });
            if (it == acc.end()) {
                acc.push_back(
                    {curve.Target, curve.Property, curve.Width, 0, std::vector<float>(value.size())});
                it = acc.end() - 1;
            }
            // The first curve for a node and property sets the width of sum; a wider one would
            // write past its end.
            if (it->width != curve.Width) continue;
            if (curve.Property == AnimatedProperty::Rotation) {
                Quaternion q{value[0], value[1], value[2], value[3]};
                // q and -q are the same rotation, yet summing them cancels out, so later rotations
                // are flipped to the first one's side.
                if (!it->hasFirst) {
                    it->first = q;
                    it->hasFirst = true;
                } else if (Quaternion::Dot(it->first, q) < 0) {
                    q = {-q.x, -q.y, -q.z, -q.w};
                }
                value = {q.x, q.y, q.z, q.w};
            }
            for (std::size_t i = 0; i < value.size(); ++i)
                it->sum[i] += value[i] * s.Weight;
            it->weight += s.Weight;
        }
    }
    for (Accumulator& a : acc) {
        if (a.weight <= 0) continue;
        // Weights totalling 1 or more replace the node's value. Below that the average is mixed
        // with it: a value of 10 at weight 0.4 sums to 4, divides back to 10, and moves the node
        // 40% of the way there.
        float blend = std::min(a.weight, 1.0f);
        for (float& v : a.sum)
            v /= a.weight;
        Node& node = *a.target;
        switch (a.property) {
            case AnimatedProperty::Translation:
                node.LocalPosition = Vector3::Lerp(node.LocalPosition, {a.sum[0], a.sum[1], a.sum[2]}, blend);
                break;
            case AnimatedProperty::Scale:
                node.LocalScale = Vector3::Lerp(node.LocalScale, {a.sum[0], a.sum[1], a.sum[2]}, blend);
                break;
            case AnimatedProperty::Rotation: {
                // A weighted average of unit quaternions is generally shorter than 1, so it is
                // normalized before use.
                Quaternion q = Quaternion{a.sum[0], a.sum[1], a.sum[2], a.sum[3]}.Normalized();
                node.LocalRotation = blend >= 1 ? q : Quaternion::Slerp(node.LocalRotation, q, blend);
                break;
            }
            case AnimatedProperty::Weights:
                if (auto* mesh = node.GetComponent<SkinnedMesh>()) {
                    for (int i = 0; i < a.width; ++i) {
                        float old = mesh->GetBlendShapeWeight(i);
                        // Curves hold 0..1 and the mesh takes percent: 0.5 aims at 50.
                        mesh->SetBlendShapeWeight(i, old + (a.sum[std::size_t(i)] * 100 - old) * blend);
                    }
                }
                break;
        }
    }
}

}  // namespace engine
