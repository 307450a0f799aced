// WavFile: reads RIFF/WAVE files into mono float samples and writes mono 16-bit PCM files. Reading
// accepts PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits (also in the extensible
// header), any number of channels (mixed down to mono) and any rate.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tutor::plugin {

struct WavAudio {
    std::vector<float> Samples;  // mono, -1..1
    int SampleRate = 0;          // Hz
};

class WavFile {
  public:
    // Throws std::runtime_error naming the file when it cannot be read or is not a WAV file we know.
    static WavAudio Read(const std::filesystem::path& path);
    // Parses a whole file held in memory; `name` only labels errors.
    static WavAudio Parse(std::span<const unsigned char> bytes, const std::string& name);
    // Writes samples (clamped to -1..1) as mono 16-bit PCM; throws std::runtime_error on failure.
    static void Write(const std::filesystem::path& path, std::span<const float> samples, int sampleRate);
};

}  // namespace tutor::plugin
