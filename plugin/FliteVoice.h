// FliteVoice: a voice directory served by Flite. engine.json lists its speakers, each a built-in Flite
// voice ("slt", "rms", "awb", "kal") with a pitch factor, so that one directory can offer several
// speakers. Every speaker is delivered at the directory's one sample rate.
#pragma once

#include <string>
#include <vector>

#include "plugin/EngineConfig.h"
#include "plugin/SpeechVoice.h"

namespace tutor::plugin {

class FliteVoice : public SpeechVoice {
  public:
    // Throws std::runtime_error naming the directory when a speaker names an unknown voice or the list
    // is empty.
    explicit FliteVoice(const EngineConfig& config);

    std::vector<float> Generate(const std::string& text, int speaker, float speed) override;
    int SampleRate() const override { return sampleRate; }
    int Speakers() const override { return static_cast<int>(speakers.size()); }

    // The built-in voices this build links.
    static bool IsKnownVoice(const std::string& name);

  private:
    struct Speaker {
        std::string Voice;
        float Pitch = 1;  // factor on the voice's own pitch
    };
    std::vector<Speaker> speakers;
    int sampleRate = 16000;
};

}  // namespace tutor::plugin
