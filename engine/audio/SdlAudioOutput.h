// The sound-card output on SDL2: stereo float at the device's rate; its callback asks the mixer for each
// block. The clock counts the frames handed to the device.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/audio/AudioOutput.h"

namespace engine {

class AudioMixer;

class SdlAudioOutput : public AudioOutput {
  public:
    // Opens the default device; throws std::runtime_error("audio: ...") when SDL cannot.
    explicit SdlAudioOutput(AudioMixer& mixer);
    ~SdlAudioOutput() override;

    double Clock() const override;
    const char* Name() const override { return "sdl"; }
    int Rate() const { return rate; }

  private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    AudioMixer& mixer;
    std::uint32_t device = 0;
    int rate = 48000;
    std::atomic<std::int64_t> frames{0};
};

}  // namespace engine
