// AudioClip: a piece of mono audio as 32-bit float samples in -1..1 at the rate its producer made it.
// A clip is never resampled: whoever plays it plays it at its own rate. A clip holds at least one sample.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
  public:
    // A silent clip of lengthSamples samples, filled later with SetData. Throws std::invalid_argument
    // when lengthSamples < 1, channels is not 1 (only mono clips exist) or frequency < 1. `stream` is
    // accepted for the platform's signature; clips are always held in memory.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream);
    // A clip holding exactly these samples; the same errors as Create (an empty array is an error).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::span<const float> samples,
                                                  int frequency);

    // Copies samples into the clip starting at offsetSamples, clamping each to -1..1 (NaN becomes 0).
    // Throws std::out_of_range when they do not fit.
    void SetData(std::span<const float> samples, int offsetSamples);

    const std::string& Name() const { return name; }
    // Length in samples (per channel; clips are mono).
    int Samples() const { return static_cast<int>(data.size()); }
    int Channels() const { return 1; }
    // Sample rate in Hz.
    int Frequency() const { return frequency; }
    // Length in seconds.
    double Length() const { return static_cast<double>(data.size()) / frequency; }
    std::span<const float> Data() const { return data; }

  private:
    AudioClip(std::string name, int lengthSamples, int frequency);

    std::string name;
    std::vector<float> data;
    int frequency;
};

}  // namespace engine
