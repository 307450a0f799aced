// Small models built in memory for the avatar tests, and a frame stepper on the frame clock (which is
// also the headless audio clock).
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace tutor::test {

inline constexpr float Dt = 1.0f / 60.0f;

// Resets the clocks and the random sequence so that every test starts alike.
inline void ResetClocks() {
    engine::AudioMixer::Main().UseHeadless();
    engine::Time::ResetFrameClock();
    engine::Random::Seed(7);
}

inline void Step(engine::Scene& scene, int frames = 1, float dt = Dt) {
    for (int i = 0; i < frames; ++i) {
        engine::Time::AdvanceFrame(dt);
        scene.Update();
    }
}

// A skinned mesh on a new child of parent with one blend shape per name (each moves the single vertex).
inline engine::SkinnedMesh& FaceMesh(engine::Node& parent, const std::string& nodeName,
                                     const std::vector<std::string>& shapes) {
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->Positions = {{0, 1.5f, 0}, {0.1f, 1.7f, 0}, {-0.1f, 1.7f, 0}};
    mesh->Indices = {0, 1, 2};
    mesh->SubMeshes = {{0, 3}};
    for (const std::string& name : shapes)
        mesh->BlendShapes.push_back({name, std::vector<engine::Vector3>(3, {0, -0.01f, 0}), {}});
    mesh->RecalculateBounds();
    engine::Node& node = parent.CreateChild(nodeName);
    auto* smr = node.AddComponent<engine::SkinnedMesh>();
    smr->SetMesh(mesh);
    return *smr;
}

// A loud clip: a 220 Hz sine of amplitude 0.5 for `seconds` at 16 kHz (RMS ≈ 0.354).
inline std::shared_ptr<engine::AudioClip> Tone(float seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(2 * 3.14159265f * 220 * float(i) / 16000);
    return engine::AudioClip::FromSamples("tone", samples, 16000);
}

inline void Speak(engine::AudioSource* voice, float seconds) {
    voice->Clip = Tone(seconds);
    voice->Play();
}

}  // namespace tutor::test
