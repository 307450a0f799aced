// The avatar for glTF characters whose face carries ARKit-named blend shapes (jawOpen, mouthSmileLeft,
// eyeBlinkLeft, …): emotion presets, lip-sync with a four-shape vowel cycle, blinking, the jaw bone and
// head sway. Accepts any model with a jawOpen shape; recognises plain humanoid bone names and the
// CC_Base_ names of a common character-creation rig.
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

class ArkitAvatar : public engine::SceneComponent, public IModelAvatar {
  public:
    struct Shape {
        engine::SkinnedMesh* smr;
        int index;
    };
    using Preset = std::vector<std::pair<std::string_view, float>>;

    explicit ArkitAvatar(engine::Node& node);

    bool Init(engine::Node& model) override;
    void Frame(engine::Camera& camera) override;
    void SetEmotion(Emotion emotion, float intensity) override;
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    const char* KindName() const override { return "ArkitAvatar"; }
    void Update() override;

    // Emotion presets, weights 0..1 scaled by the intensity.
    static const Preset& PresetFor(Emotion emotion);
    static constexpr std::array<std::string_view, 7> SpeechShapes = {
        "jawOpen",           "mouthFunnel",    "mouthPucker",    "mouthStretchLeft",
        "mouthStretchRight", "mouthSmileLeft", "mouthSmileRight"};
    static constexpr float JawAngle = -22;

    // Read-only state, for diagnostics and tests.
    Emotion CurrentEmotion() const { return mood.Expression; }
    float Intensity() const { return mood.Intensity; }
    AvatarState State() const { return mood.State; }
    float MouthOpen() const { return lips.Open; }
    // The weight (0..1) applied to a shape name, -1 before it was first applied.
    float Current(std::string_view name) const;
    engine::Node* HeadBone() const { return head; }
    engine::Node* JawBone() const { return jaw; }
    std::size_t ShapeNameCount() const { return shapes.size(); }

  private:
    void Raise(std::string_view name, float value);
    float* Target(std::string_view name);

    engine::AudioSource* voice = nullptr;
    std::map<std::string, std::vector<Shape>, std::less<>> shapes;
    // Applied weights in the order names were first applied.
    std::vector<std::pair<std::string, float>> current;
    std::array<float, 256> samples{};
    engine::Node* head = nullptr;
    engine::Node* neck = nullptr;
    engine::Node* jaw = nullptr;
    engine::Quaternion jawRest;
    engine::Quaternion headRest;
    motion::Mood mood;
    float nextLog = 0;
    motion::LipSync lips;
    motion::Blinker blink;
    float vowelClock = 0;
    // This frame's targets; kept between frames only to reuse the storage.
    std::vector<std::pair<std::string_view, float>> targets;
};

}  // namespace tutor
