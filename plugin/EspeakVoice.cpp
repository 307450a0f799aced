/*
 * Turns text into float samples through the process's single eSpeak NG engine. The constructor
 * checks the data files and starts the engine to learn its sample rate; Generate then sets voice,
 * rate and pitch and collects the audio that the engine hands to a callback. The engine state and
 * the pointer to the output vector are shared by all voices, so both are touched only under the
 * mutex.
 */
#include "plugin/EspeakVoice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace tutor::plugin {
namespace {

struct Espeak {
    std::mutex mutex;
    std::filesystem::path initialisedWith;
    int sampleRate = 0;
    std::vector<float>* sink = nullptr;  // the synthesis in progress, under the lock

    static Espeak& Instance() {
        static Espeak instance;
        return instance;
    }

    // The engine calls this with blocks of 16-bit samples, and with a null wave at the end of
    // synthesis. Dividing by 32768 maps them to -1..1, so -16384 becomes -0.5; returning 0 lets
    // synthesis go on.
    static int Collect(short* wave, int count, espeak_EVENT* /*events*/) {
        auto& self = Instance();
        if (wave && self.sink)
            for (int i = 0; i < count; ++i)
                self.sink->push_back(wave[i] / 32768.0f);
        return 0;
    }

    // Starts (or restarts, for another data folder) the engine; the caller holds the lock.
    void Start(const std::filesystem::path& dataParent) {
        // A positive sample rate doubles as the mark of a running engine.
        if (sampleRate > 0 && initialisedWith == dataParent) return;
        if (sampleRate > 0) espeak_Terminate();
        sampleRate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataParent.c_str(), espeakINITIALIZE_DONT_EXIT);
        if (sampleRate <= 0) {
            // Initialising reports failure with a negative rate; zero marks the engine as stopped,
            // so the next call tries again without terminating first.
            sampleRate = 0;
            throw std::runtime_error("espeak-ng does not start with the data in " + dataParent.string());
        }
        initialisedWith = dataParent;
        espeak_SetSynthCallback(&Espeak::Collect);
    }
};

}  // namespace

EspeakVoice::EspeakVoice(const EngineConfig& config) {
    dataParent = config.File("data");
    voice = config.Text("voice");
    wordsPerMinute = static_cast<int>(config.Number("words_per_minute", 160));
    pitch = std::clamp(static_cast<int>(config.Number("pitch", 50)), 0, 100);
    // Without these eSpeak NG still "speaks", reading every letter as noise: refuse instead.
    for (const auto& name : {std::string("phontab"), std::string("phonindex"), std::string("phondata"),
                             std::string("intonations"), voice + "_dict"}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(dataParent / "espeak-ng-data" / name, ec))
            throw std::runtime_error("model directory " + config.Dir().string() + " lacks espeak-ng-data/" +
                                     name);
    }
    auto& espeak = Espeak::Instance();
    std::lock_guard lock(espeak.mutex);
    espeak.Start(dataParent);
    sampleRate = espeak.sampleRate;
}

std::vector<float> EspeakVoice::Generate(const std::string& text, int /*speaker*/, float speed) {
    auto& espeak = Espeak::Instance();
    std::lock_guard lock(espeak.mutex);
    // A voice with another data folder may have restarted the engine since this one was built.
    // Voice, rate and pitch are engine-wide too, so they are set again for each synthesis.
    espeak.Start(dataParent);
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK)
        throw std::runtime_error("espeak-ng: voice '" + voice + "' is not available");
    // 160 words per minute at speed 1.25 gives 200; results outside the engine's range are held at
    // its limits.
    const int rate = std::clamp(static_cast<int>(std::lround(wordsPerMinute * speed)), espeakRATE_MINIMUM,
                                espeakRATE_MAXIMUM);
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    std::vector<float> samples;
    espeak.sink = &samples;
    // The size counts the terminating zero.
    espeak_ERROR result =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    if (result == EE_OK) result = espeak_Synchronize();
    // The sink points to a local vector, so it is cleared before any way out of this function, the
    // throw included.
    espeak.sink = nullptr;
    if (result != EE_OK) throw std::runtime_error("espeak-ng: synthesis failed");
    return samples;
}

}  // namespace tutor::plugin
