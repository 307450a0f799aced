// The avatar for VRM characters whose face carries "Fcl_" blend shapes (Fcl_ALL_ whole-face expressions,
// Fcl_BRW_ brows, Fcl_EYE_ eyes, Fcl_MTH_ mouth): emotion presets, lip-sync on the vowel shapes A, E, I
// and O, eyelid blinks, and head sway on the humanoid head bone. Accepts a model with Fcl_MTH_A.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "avatars/AvatarMotion.h"
#include "avatars/IModelAvatar.h"
#include "engine/scene/SceneComponent.h"

namespace engine {
class SkinnedMesh;
}

namespace tutor {

class VrmAvatar : public engine::SceneComponent, public IModelAvatar {
  public:
    struct Shape {
        engine::SkinnedMesh* smr;
        int index;
    };
    using Preset = std::vector<std::pair<std::string_view, float>>;

    explicit VrmAvatar(engine::Node& node);

    bool Init(engine::Node& model) override;
    void Frame(engine::Camera& camera) override;
    void SetEmotion(Emotion emotion, float intensity) override;
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    const char* KindName() const override { return "VrmAvatar"; }
    void Update() override;

    // The humanoid head bone, or null.
    engine::Node* HeadBone() const { return headBone; }
    // Writes weight (0..100) to every shape listed under key; nothing when the model lacks it.
    void Set(std::string_view key, float weight);
    // current[key] (0 when absent) approaches target at rate speed; stores and returns the new value.
    float Smooth(std::string_view key, float target, float speed);

    // Emotion presets, weights 0..100 scaled by the intensity.
    static const Preset& PresetFor(Emotion emotion);

    Emotion CurrentEmotion() const { return mood.Expression; }
    float Intensity() const { return mood.Intensity; }
    AvatarState State() const { return mood.State; }
    float MouthOpen() const { return lips.Open; }
    // Last applied weight of a key (0..100), -1 when it was never set.
    float Current(std::string_view key) const;

  private:
    engine::AudioSource* voice = nullptr;
    std::map<std::string, std::vector<Shape>, std::less<>> shapes;
    std::vector<std::pair<std::string, float>> current;
    std::array<float, 256> samples{};
    engine::Node* headBone = nullptr;
    engine::Quaternion headRest;
    motion::Mood mood;
    motion::LipSync lips;
    motion::Blinker blink;
    float vowelClock = 0;
    std::vector<std::pair<std::string_view, float>> targets;
};

}  // namespace tutor
