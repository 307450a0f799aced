/*
 * Makes test and training audio by changing speech samples, either in memory or with sox and
 * espeak-ng. The sox steps write the samples to a wav file, run the program on it and read the
 * result back at 16 kHz. Their file names are fixed, so calls that share a work folder must run
 * one after another.
 */
#include "tools/make-speech-packs/Channels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "plugin/Resampler.h"
#include "plugin/WavFile.h"

namespace velunora::tools {
namespace fs = std::filesystem;
using tutor::plugin::Resampler;
using tutor::plugin::WavFile;

namespace {

constexpr int Rate = 16000;

// Single quotes keep the shell from reading anything in the text.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Brings any file rate back to 16 kHz, including the 8 kHz of the telephone band.
std::vector<float> Read16k(const fs::path& wav) {
    auto audio = WavFile::Read(wav);
    return Resampler::Convert(audio.Samples, audio.SampleRate, Rate);
}

}  // namespace

std::vector<float> Channels::WithPinkNoise(std::vector<float> speech, double snrDb, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1, 1);
    std::vector<float> noise(speech.size());
    float b0 = 0, b1 = 0, b2 = 0;
    for (auto& n : noise) {
        const float w = white(random);
        // Three low-pass filters with different memories, fed the same white sample; their sum
        // falls off towards high frequencies roughly as pink noise does.
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        n = b0 + b1 + b2 + w * 0.1848f;
    }
    auto power = [](const std::vector<float>& s) {
        double e = 0;
        for (float x : s)
            e += double(x) * x;
        return e / double(std::max<std::size_t>(1, s.size()));
    };
    // Scales the noise so that speech power over noise power is 10^(snrDb / 10). At 15 dB that
    // ratio is 31.6, so speech power 0.01 and noise power 1 give a gain of 0.0178. Silent speech
    // gives 0 and stays silent.
    const double gain = std::sqrt(power(speech) / std::max(power(noise), 1e-20) / std::pow(10.0, snrDb / 10));
    for (std::size_t i = 0; i < speech.size(); ++i)
        speech[i] += static_cast<float>(gain * noise[i]);
    return speech;
}

std::vector<float> Channels::PhoneBand(const std::vector<float>& samples, const fs::path& workDir) {
    const auto in = workDir / "sox-in.wav", out = workDir / "sox-out.wav";
    WavFile::Write(in, samples, Rate);
    // -D turns dither off and -R fixes sox's random numbers, so runs repeat exactly.
    if (Run("sox -D -R " + Quoted(in.string()) + " -r 8000 " + Quoted(out.string()) + " sinc 300-3400") != 0)
        throw std::runtime_error("sox failed (phone band)");
    return Read16k(out);
}

std::vector<float> Channels::Tempo(const std::vector<float>& samples, const std::string& factor,
                                   const fs::path& workDir) {
    const auto in = workDir / "sox-in.wav", out = workDir / "sox-out.wav";
    WavFile::Write(in, samples, Rate);
    if (Run("sox -D -R " + Quoted(in.string()) + " " + Quoted(out.string()) + " tempo " + Quoted(factor)) !=
        0)
        throw std::runtime_error("sox failed (tempo " + factor + ")");
    return Read16k(out);
}

std::vector<float> Channels::Espeak(const std::string& voice, const std::string& text,
                                    const fs::path& workDir) {
    const auto wav = workDir / "espeak.wav";
    // Failure gives an empty result and not an exception, so the caller can go on without this
    // recording.
    if (Run("espeak-ng -v " + Quoted(voice) + " -w " + Quoted(wav.string()) + " " + Quoted(text)) != 0)
        return {};
    return Read16k(wav);
}

}  // namespace velunora::tools
