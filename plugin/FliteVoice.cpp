#include "plugin/FliteVoice.h"

#include <dlfcn.h>
#include <flite.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "plugin/Resampler.h"

namespace tutor::plugin {
namespace {

// Flite's voices are process-wide objects whose features we change per call, so every synthesis runs
// under one lock.
struct FliteVoices {
    std::mutex mutex;
    std::map<std::string, cst_voice*> voices;
    std::map<std::string, float> baseMean;  // the diphone voices' own pitch, in Hz

    static FliteVoices& Instance() {
        static FliteVoices instance;
        return instance;
    }

    FliteVoices() { flite_init(); }

    // Each voice is a library of its own, opened on its first use: loading one makes its megabytes of
    // tables resident, which a process that never speaks with Flite should not pay.
    static cst_voice* Register(const std::string& name) {
        const std::string library = "libflite_cmu_us_" + name + ".so.1";
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept: the voice lives on
        if (handle == nullptr) {
            const char* error = ::dlerror();
            throw std::runtime_error("flite: voice '" + name + "' did not load (" +
                                     (error != nullptr ? error : library) + ")");
        }
        using RegisterVoice = cst_voice* (*)(const char* voxdir);
        auto registerVoice =
            reinterpret_cast<RegisterVoice>(::dlsym(handle, ("register_cmu_us_" + name).c_str()));
        if (registerVoice == nullptr) throw std::runtime_error("flite: " + library + " registers no voice");
        return registerVoice(nullptr);
    }

    cst_voice* Get(const std::string& name) {
        auto it = voices.find(name);
        if (it != voices.end()) return it->second;
        cst_voice* voice = Register(name);
        if (!voice) throw std::runtime_error("flite: voice '" + name + "' did not load");
        baseMean[name] = flite_get_param_float(voice->features, "int_f0_target_mean", 100.0f);
        voices[name] = voice;
        return voice;
    }
};

}  // namespace

bool FliteVoice::IsKnownVoice(const std::string& name) {
    return name == "slt" || name == "rms" || name == "awb" || name == "kal";
}

FliteVoice::FliteVoice(const EngineConfig& config) {
    sampleRate = static_cast<int>(config.Number("sample_rate", 16000));
    const auto& list = config.Json().value("speakers", nlohmann::json::array());
    for (const auto& item : list) {
        Speaker s;
        s.Voice = item.is_object() ? item.value("voice", "") : "";
        s.Pitch = item.is_object() ? item.value("pitch", 1.0f) : 1.0f;
        if (!IsKnownVoice(s.Voice))
            throw std::runtime_error("model directory " + config.Dir().string() +
                                     " names an unknown Flite voice '" + s.Voice + "'");
        if (!(s.Pitch > 0.25f && s.Pitch < 4.0f))
            throw std::runtime_error("model directory " + config.Dir().string() + " has a bad pitch factor");
        // rms ignores Flite's pitch shift: a variant of it would only be a copy.
        if (s.Voice == "rms" && s.Pitch != 1.0f)
            throw std::runtime_error("model directory " + config.Dir().string() +
                                     ": Flite voice 'rms' takes no pitch factor");
        speakers.push_back(s);
    }
    if (speakers.empty())
        throw std::runtime_error("model directory " + config.Dir().string() + " lists no speakers");
    if (sampleRate < 8000 || sampleRate > 48000)
        throw std::runtime_error("model directory " + config.Dir().string() + " has a bad sample rate");
}

std::vector<float> FliteVoice::Generate(const std::string& text, int speaker, float speed) {
    const Speaker& s = speakers.at(static_cast<std::size_t>(speaker));
    auto& flite = FliteVoices::Instance();
    std::lock_guard lock(flite.mutex);
    cst_voice* voice = flite.Get(s.Voice);

    // Clustergen voices take a pitch factor; diphone voices a target mean in Hz.
    const bool clustergen = feat_present(voice->features, "cg_db");
    flite_feat_set_float(voice->features, "duration_stretch", 1.0f / speed);
    if (clustergen)
        flite_feat_set_float(voice->features, "f0_shift", s.Pitch);
    else
        flite_feat_set_float(voice->features, "int_f0_target_mean", flite.baseMean[s.Voice] * s.Pitch);

    cst_wave* wave = flite_text_to_wave(text.c_str(), voice);
    if (!wave) throw std::runtime_error("flite: synthesis failed");
    std::vector<float> samples(static_cast<std::size_t>(std::max(0, wave->num_samples)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = wave->samples[i] / 32768.0f;
    const int madeAt = wave->sample_rate;
    delete_wave(wave);
    // Flite's own rate converter copies overlapping memory; ours is exact enough and safe.
    return madeAt == sampleRate ? samples : Resampler::Convert(samples, madeAt, sampleRate);
}

}  // namespace tutor::plugin
