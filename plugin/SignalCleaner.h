// SignalCleaner: what the capture path does to the microphone's samples before the voice-activity rule
// and the recogniser hear them: a high-pass against rumble and handling noise, then speexdsp's noise
// suppression and automatic gain, so that a phone microphone in a room reaches the recogniser at a
// steady level with less of the room. Settings come from the vad pack's engine.json.
//
// Processes whole 20 ms frames: up to one frame is held back between calls. Not thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plugin/HighPass.h"

namespace tutor::plugin {

struct CleanerSettings {
    double HighPassHz = 80;  // corner of the high-pass; 0 turns it off
    // NOTE: off by default: measured on our recordings it costs clean speech more words than it saves
    // in noise (bench/speech/RecognitionBench).
    bool Denoise = false;          // speexdsp noise suppression
    double NoiseSuppressDb = -15;  // its most attenuation of noise
    bool Agc = false;              // speexdsp automatic gain
    double AgcLevel = 8000;        // its target level (16-bit sample units)

    // Reads the "high_pass_hz", "denoise", "noise_suppress_db", "agc" and "agc_level" fields of the vad
    // engine.json; absent fields keep the defaults.
    static CleanerSettings FromJson(const nlohmann::json& json);
    void AddTo(nlohmann::json& json) const;
};

class SignalCleaner {
  public:
    SignalCleaner(const CleanerSettings& settings, int sampleRate);
    ~SignalCleaner();
    SignalCleaner(const SignalCleaner&) = delete;
    SignalCleaner& operator=(const SignalCleaner&) = delete;

    // The cleaned samples of every whole frame completed by `samples`.
    std::vector<float> Process(std::span<const float> samples);
    // The samples held back, cleaned as a last (zero-padded) frame; call at the end of a stream.
    std::vector<float> Flush();

  private:
    std::vector<float> CleanFrame();

    CleanerSettings settings;
    int frameLength;
    struct Speex;
    std::unique_ptr<Speex> speex;
    std::vector<float> pending;
    std::optional<HighPass> highPass;
};

}  // namespace tutor::plugin
