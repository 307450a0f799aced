// Channels: what a recording goes through between a speaker and the recogniser, made from clean
// synthetic speech: a telephone band (300–3400 Hz at 8 kHz, by sox) with pink noise at a chosen
// signal-to-noise ratio, and a change of tempo (sox). Used to make adaptation data and test sets alike.
// Deterministic: the same samples and seed give the same result.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velunora::tools {

class Channels {
  public:
    // Pink noise (Paul Kellet's filter over seeded white noise) mixed in at snrDb against the speech.
    static std::vector<float> WithPinkNoise(std::vector<float> speech, double snrDb, unsigned seed);
    // 16 kHz samples through the telephone band, back at 16 kHz. workDir holds sox's files.
    static std::vector<float> PhoneBand(const std::vector<float>& samples,
                                        const std::filesystem::path& workDir);
    // 16 kHz samples at `factor` times the tempo, pitch kept ("0.85", "1.15").
    static std::vector<float> Tempo(const std::vector<float>& samples, const std::string& factor,
                                    const std::filesystem::path& workDir);
    // eSpeak NG's voice speaking text, at 16 kHz; empty when espeak-ng fails.
    static std::vector<float> Espeak(const std::string& voice, const std::string& text,
                                     const std::filesystem::path& workDir);
};

}  // namespace velunora::tools
