// A cartoon face built from primitive shapes when it is created, so that a tutor stands on the stage
// before (or without) any character file: a head sphere, two eyes, two brows and a mouth that smiles,
// frowns, opens with the voice and blinks.
#pragma once

#include <array>

#include "avatars/AvatarMotion.h"
#include "avatars/IAvatar.h"
#include "engine/scene/Material.h"
#include "engine/scene/SceneComponent.h"

namespace tutor {

class SimpleFaceAvatar : public engine::SceneComponent, public IAvatar {
  public:
    explicit SimpleFaceAvatar(engine::Node& node);

    void SetEmotion(Emotion emotion, float intensity) override;
    void SetState(AvatarState state) override;
    engine::AudioSource* Voice() override { return voice; }
    void Update() override;

    Emotion CurrentEmotion() const { return mood.Expression; }
    float Intensity() const { return mood.Intensity; }
    AvatarState State() const { return mood.State; }
    float MouthOpen() const { return lips.Open; }
    engine::Node& FaceRoot() const { return *faceRoot; }

  private:
    // The material every part copies: lit diffuse, or unlit when the renderer lacks the lit shader.
    static const engine::Material& BaseMaterial();
    engine::Node& Part(const char* name, bool sphere, engine::Vector3 position, engine::Vector3 scale,
                       engine::Color color);

    engine::AudioSource* voice = nullptr;
    engine::Node* faceRoot = nullptr;
    engine::Node* eyeL = nullptr;
    engine::Node* eyeR = nullptr;
    engine::Node* browL = nullptr;
    engine::Node* browR = nullptr;
    engine::Node* mouth = nullptr;
    motion::Mood mood;
    motion::LipSync lips;
    motion::Blinker blink;
    float smile = 0;
    float browTilt = 0;  // degrees
    float browLift = 0;
    std::array<float, 256> samples{};
};

}  // namespace tutor
