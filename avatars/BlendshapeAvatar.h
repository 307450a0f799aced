// A face driven by a CharacterProfile's expression presets, for a character assembled by hand (its face
// mesh, voice, head node and profile given when it is made): expressions ease between presets, the
// profile's eyelid shapes blink, and the head sways. It has no lip-sync; no flow of the app creates it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatars/AvatarMotion.h"
#include "avatars/CharacterProfile.h"
#include "avatars/IAvatar.h"
#include "engine/scene/SceneComponent.h"

namespace engine {
class SkinnedMesh;
}

namespace tutor {

class BlendshapeAvatar : public engine::SceneComponent, public IAvatar {
  public:
    // Sets itself up at once: indexes the face's shapes, takes the head's rest rotation, schedules the
    // first blink and shows Neutral. The profile, face and voice must be given; head may be null.
    BlendshapeAvatar(engine::Node& node, std::shared_ptr<const CharacterProfile> profile,
                     engine::SkinnedMesh& face, engine::AudioSource& voice, engine::Node* head);

    // A new target map from every preset of the emotion in profile order, later ones overriding the same
    // shape: target = clamp01(intensity) * weight.
    void SetEmotion(Emotion emotion, float intensity) override;
    // Idle → Neutral 1, Listening → Encouraging 0.5, Thinking → Thinking 0.8; Speaking changes nothing.
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    void Update() override;

    float expressionSpeed = 6;

    AvatarState State() const { return state; }
    // Current and target weights (0..100) of a shape name; 0 when absent.
    float Current(const std::string& name) const;
    float TargetWeight(const std::string& name) const;

  private:
    std::shared_ptr<const CharacterProfile> profile;
    engine::SkinnedMesh* face;
    engine::AudioSource* voice;
    engine::Node* head;
    std::map<std::string, int> index;
    std::map<std::string, float> current;
    std::map<std::string, float> target;
    motion::Blinker blink;
    AvatarState state = AvatarState::Idle;
    engine::Quaternion headRest;
};

}  // namespace tutor
