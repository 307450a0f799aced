// The avatar for an animated glTF robot without a face rig: named clips ("Idle" looping, gestures played
// once) and optional emotion morphs ending in Angry, Surprised or Sad. Emotions play gestures, speech
// nods "Yes" now and then and stretches the body with the voice's loudness. Accepts a model with an
// "Idle" clip.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "avatars/IModelAvatar.h"
#include "engine/math/Rect.h"
#include "engine/scene/SceneComponent.h"

namespace engine {
class AnimationPlayer;
class SkinnedMesh;
}  // namespace engine

namespace tutor {

class GlbRobotAvatar : public engine::SceneComponent, public IModelAvatar {
  public:
    explicit GlbRobotAvatar(engine::Node& node);

    // Throws std::runtime_error for a model that has no renderer to frame.
    bool Init(engine::Node& model) override;
    void Frame(engine::Camera& camera) override;
    // Ignores intensity; a new emotion plays its gesture unless the robot is thinking.
    void SetEmotion(Emotion emotion, float intensity) override;
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    const char* KindName() const override { return "GlbRobotAvatar"; }
    void Update() override;

    // A known clip: at once for fade <= 0, else cross-faded over fade seconds.
    void Play(std::string_view name, float fade);
    // A known clip that is not already playing, cross-faded over 0.15 s.
    void Gesture(std::string_view name);
    // The gesture an emotion plays, empty for none.
    static std::string_view GestureFor(Emotion emotion);

    Emotion CurrentEmotion() const { return emotion; }
    AvatarState State() const { return state; }
    const std::string& CurrentClip() const { return current; }
    float Level() const { return level; }
    engine::AnimationPlayer* Player() const { return anim; }
    engine::SkinnedMesh* Face() const { return face; }
    int MorphAngry() const { return morphAngry; }
    int MorphSurprised() const { return morphSurprised; }
    int MorphSad() const { return morphSad; }
    const engine::Bounds& Box() const { return bounds; }

  private:
    engine::AudioSource* voice = nullptr;
    engine::AnimationPlayer* anim = nullptr;
    engine::SkinnedMesh* face = nullptr;
    int morphAngry = -1, morphSurprised = -1, morphSad = -1;
    engine::Node* model = nullptr;
    engine::Bounds bounds;
    Emotion emotion = Emotion::Neutral;
    AvatarState state = AvatarState::Idle;
    float level = 0;
    float morphT = 0;
    float nextGesture = 0;
    std::string current;
    std::array<float, 256> samples{};
    std::set<std::string, std::less<>> clips;
};

}  // namespace tutor
