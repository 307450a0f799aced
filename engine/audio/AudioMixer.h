// The process's mixer: knows every audio source, owns the output and its clock, and (on the SDL output)
// mixes the playing sources on the device's thread. Every clip plays at its own sample rate; the
// conversion to the device's rate happens only in each source's output stream.
//
// It starts headless; OpenDevice switches to the sound card. Main thread, except the device callback.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioOutput.h"

namespace engine {

class AudioSource;

class AudioMixer {
  public:
    static AudioMixer& Main();

    // Plays on the default sound device through SDL. False (with a warning, staying headless) when no
    // device opens.
    bool OpenDevice();
    // Back to the silent output whose clock is the frame clock; playing sources stop.
    void UseHeadless();
    const AudioOutput& Output() const { return *output; }
    double Clock() const { return output->Clock(); }

    // Fills `frames` interleaved stereo float frames with the mix of every playing source (the device
    // thread; tests).
    void Mix(float* out, int frames, int deviceRate);

  private:
    friend class AudioSource;
    AudioMixer();
    void Register(AudioSource* source);
    void Unregister(AudioSource* source);
    std::mutex& Lock() { return mutex; }

    std::mutex mutex;
    std::vector<AudioSource*> sources;
    std::unique_ptr<AudioOutput> output;
    std::vector<float> scratch;
};

}  // namespace engine
