/*
 * Cuts a sample stream into 20 ms frames and cleans each one. Process gathers input in pending and
 * sends every whole frame through CleanFrame, which runs the high-pass first and then speexdsp on
 * 16-bit samples. One filter and one speexdsp state serve the whole stream, so samples must arrive
 * in order and Flush belongs at the end.
 */
#include "plugin/SignalCleaner.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

namespace tutor::plugin {

// The state stays null when noise suppression and gain are both off, and CleanFrame takes that as
// the sign to skip speexdsp.
struct SignalCleaner::Speex {
    SpeexPreprocessState* state = nullptr;
    ~Speex() {
        if (state) speex_preprocess_state_destroy(state);
    }
};

CleanerSettings CleanerSettings::FromJson(const nlohmann::json& json) {
    CleanerSettings s;
    // A value of the wrong type counts as absent and keeps the default, here and in flag: "agc": 1
    // does not turn the gain on.
    auto number = [&](const char* key, double& field) {
        auto it = json.find(key);
        if (it != json.end() && it->is_number()) field = it->get<double>();
    };
    auto flag = [&](const char* key, bool& field) {
        auto it = json.find(key);
        if (it != json.end() && it->is_boolean()) field = it->get<bool>();
    };
    number("high_pass_hz", s.HighPassHz);
    flag("denoise", s.Denoise);
    number("noise_suppress_db", s.NoiseSuppressDb);
    flag("agc", s.Agc);
    number("agc_level", s.AgcLevel);
    return s;
}

void CleanerSettings::AddTo(nlohmann::json& json) const {
    json["high_pass_hz"] = HighPassHz;
    json["denoise"] = Denoise;
    json["noise_suppress_db"] = NoiseSuppressDb;
    json["agc"] = Agc;
    json["agc_level"] = AgcLevel;
}

// Fifty frames a second: at 16000 Hz a frame is 320 samples. speexdsp is set up with the same
// length and reads that many samples at each run.
SignalCleaner::SignalCleaner(const CleanerSettings& s, int sampleRate)
    : settings(s), frameLength(sampleRate / 50), speex(std::make_unique<Speex>()) {
    if (settings.Denoise || settings.Agc) {
        speex->state = speex_preprocess_state_init(frameLength, sampleRate);
        int denoise = settings.Denoise ? 1 : 0, agc = settings.Agc ? 1 : 0;
        int suppress = static_cast<int>(settings.NoiseSuppressDb);
        float level = static_cast<float>(settings.AgcLevel);
        speex_preprocess_ctl(speex->state, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
        speex_preprocess_ctl(speex->state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
        speex_preprocess_ctl(speex->state, SPEEX_PREPROCESS_SET_AGC, &agc);
        if (settings.Agc) speex_preprocess_ctl(speex->state, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    }
    if (settings.HighPassHz > 0) highPass.emplace(settings.HighPassHz, sampleRate);
}

// Defined here because unique_ptr needs the complete Speex type to delete it, and the header only
// declares it.
SignalCleaner::~SignalCleaner() = default;

std::vector<float> SignalCleaner::Process(std::span<const float> samples) {
    pending.insert(pending.end(), samples.begin(), samples.end());
    std::vector<float> out;
    while (pending.size() >= static_cast<std::size_t>(frameLength)) {
        auto frame = CleanFrame();
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

std::vector<float> SignalCleaner::Flush() {
    if (pending.empty()) return {};
    const std::size_t real = pending.size();
    // Process leaves less than one frame, so this only lengthens: with 320-sample frames, 100 held
    // samples get 220 zeros, and the cut below returns 100.
    pending.resize(static_cast<std::size_t>(frameLength), 0.0f);
    auto frame = CleanFrame();
    frame.resize(real);
    return frame;
}

std::vector<float> SignalCleaner::CleanFrame() {
    // Callers make sure that pending holds at least frameLength samples.
    std::vector<float> frame(pending.begin(), pending.begin() + frameLength);
    pending.erase(pending.begin(), pending.begin() + frameLength);
    if (highPass)
        for (float& s : frame)
            s = static_cast<float>((*highPass)(s));
    if (!speex->state) return frame;
    std::vector<spx_int16_t> pcm(frame.size());
    // Clamping before scaling keeps the value within 16 bits: 1.5 becomes 1.0 and then 32767.
    for (std::size_t i = 0; i < frame.size(); ++i)
        pcm[i] = static_cast<spx_int16_t>(std::lround(std::clamp(frame[i], -1.0f, 1.0f) * 32767.0f));
    speex_preprocess_run(speex->state, pcm.data());
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float>(pcm[i]) / 32767.0f;
    return frame;
}

}  // namespace tutor::plugin
