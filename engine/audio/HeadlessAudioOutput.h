// The silent output: nothing is played, and playback time follows the frame clock (engine::Time), so a
// clip of one second stops playing after one second of frames.
#pragma once

#include "engine/audio/AudioOutput.h"

namespace engine {

class HeadlessAudioOutput : public AudioOutput {
  public:
    double Clock() const override;
    const char* Name() const override { return "headless"; }
};

}  // namespace engine
