// The legacy animation player: a set of named clips, each with its own state (time, speed, weight, wrap
// mode). Play starts one clip alone; CrossFade fades one in and every other out over a duration. Each
// frame (Update) the enabled states advance and their weighted poses are applied to the model; while the
// weights add up to less than 1 the pose blends from what the nodes held before.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/AnimationClip.h"
#include "engine/scene/SceneComponent.h"

namespace engine {

class AnimationPlayer : public SceneComponent {
  public:
    using SceneComponent::SceneComponent;

    struct State {
        AnimationClipPtr Clip;
        AnimationWrap Wrap = AnimationWrap::Once;
        float Time = 0;  // seconds into the clip
        float Speed = 1;
        float Weight = 0;
        bool Enabled = false;
        // Where the weight is heading and how fast (per second); 0 rate: no fade.
        float TargetWeight = 0;
        float FadeRate = 0;

        float Length() const { return Clip ? Clip->Length : 0; }
        // Time over length (0 for a clip of no length); grows past 1 while a looping clip repeats.
        float NormalizedTime() const { return Length() > 0 ? Time / Length() : 0; }
    };

    // Adds (or replaces) a clip under name, with the clip's own wrap mode.
    void AddClip(AnimationClipPtr clip, std::string name);
    bool HasClip(std::string_view name) const { return GetState(name) != nullptr; }
    std::vector<std::string> ClipNames() const;
    State* GetState(std::string_view name);
    const State* GetState(std::string_view name) const;

    // Plays the clip alone at full weight, stopping every other; restarts it from 0 when it was not
    // playing. False for an unknown name.
    bool Play(std::string_view name);
    // Fades the clip in to full weight and every other clip out over `fade` seconds (at once for 0).
    void CrossFade(std::string_view name, float fade);
    void Stop();
    bool IsPlaying(std::string_view name) const;
    // Whether any clip is playing.
    bool IsPlaying() const;

    // Advances by the frame's delta and applies the pose.
    void Update() override;
    // Advances every enabled state by dt seconds and applies the pose (tests, and Update).
    void Advance(float dt);
    // Applies the current pose without advancing.
    void Sample();

  private:
    std::map<std::string, State, std::less<>> states;
};

}  // namespace engine
