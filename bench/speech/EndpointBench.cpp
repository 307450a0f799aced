// Where the end of an utterance falls, for choosing the vad pack's end-silence settings: learner-style
// sentences with a hesitation pause inside (300–600 ms, after words that leave the sentence open),
// spoken by three Flite voices, are run through the voice-activity rule with the recogniser's streaming
// view as the listener runs them. For each quick end silence the bench prints how many of those
// sentences were split and how long after the end of a finished sentence the utterance ended (audio
// time, the capture's 32 ms pieces included).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/EnergyVad.h"
#include "plugin/LiveRecogniser.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "plugin/UtteranceStream.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace {

namespace fs = std::filesystem;
using namespace tutor::plugin;
constexpr int Rate = 16000;

// Sentences cut where learners pause to find the next word.
const std::vector<std::pair<const char*, const char*>> Hesitations = {
    {"I want to", "learn English for my travel."},
    {"My name is", "Ali and I live in Tehran."},
    {"Yesterday I went to the", "market with my sister."},
    {"I like", "football and swimming."},
    {"I am going to", "visit my grandmother tomorrow."},
    {"Last week I goed to the", "cinema with my friends."},
    {"My brother works in a", "big hospital."},
    {"I have been learning English for", "two years."},
    {"Can you tell me where the", "station is?"},
    {"She is a", "teacher at my school."},
    {"I usually go to", "work by bus."},
    {"We are going to the", "beach this weekend."},
};

const std::vector<const char*> Finished = {
    "Good morning, my name is Ali.",        "I want to learn English for my travel.",
    "Yesterday I goed to the market.",      "My brother lives in Tehran.",
    "I would like a cup of coffee please.", "Thank you very much for your help.",
    "The weather is very nice today.",      "I usually go to work by bus.",
};

std::vector<float> Trimmed(std::vector<float> speech) {
    std::size_t end = speech.size();
    while (end > 0 && std::fabs(speech[end - 1]) < 0.01f)
        --end;
    speech.resize(end);
    return speech;
}

// Runs the recording as the listener does; returns the sample index at which the utterance ended (the
// end of the capture piece in which it did) and the utterance.
std::pair<std::size_t, std::vector<float>> Endpoint(const std::vector<float>& recording,
                                                    const VadSettings& settings, const std::string& models) {
    EnergyVad vad(settings);
    UtteranceStream stream(LiveRecogniser::Find(models), settings);
    std::size_t at = 0;
    for (; at < recording.size() && !vad.IsDone(); at += 512) {
        vad.Feed(
            std::span<const float>(recording).subspan(at, std::min<std::size_t>(512, recording.size() - at)));
        stream.Follow(vad);
    }
    return {at, vad.IsDone() ? vad.Utterance() : vad.EndOfInput()};
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
    char pattern[] = "/tmp/velunora-endpoint-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path models = fs::path(pattern) / "models";
    auto sources = velunora::tools::PackSources::Debian();
    sources.VadModel = fs::path(pattern) / "silero_vad_v5.onnx";
    std::fclose(std::fopen(sources.VadModel.c_str(), "w"));
    for (const char* id : {"stt-parakeet", "tts-kitten"})
        velunora::tools::SpeechPacks::LayOut(velunora::tools::SpeechPacks::Find(sources, id), models);
    SttEngine stt(models.string(), "parakeet", "en", 1);
    TtsEngine tts(models.string(), "kitten", "kitten-nano-en-v0_8-int8", 1);
    const int speakers[] = {1, 0, 7};  // slt, rms, awb

    struct Paused {
        std::vector<float> samples;
        std::size_t secondStart;  // where the second piece begins
        std::string label;
    };
    std::vector<Paused> paused;
    for (int speaker : speakers)
        for (const auto& [first, rest] : Hesitations)
            for (double pause : {0.3, 0.4, 0.5, 0.6}) {
                auto a = Trimmed(tts.generate(first, speaker, 1.0f));
                auto b = Trimmed(tts.generate(rest, speaker, 1.0f));
                std::vector<float> samples(Rate / 2, 0.0f);
                samples.insert(samples.end(), a.begin(), a.end());
                samples.resize(samples.size() + static_cast<std::size_t>(pause * Rate), 0.0f);
                const std::size_t second = samples.size();
                samples.insert(samples.end(), b.begin(), b.end());
                samples.resize(samples.size() + 2 * Rate, 0.0f);
                paused.push_back({std::move(samples), second,
                                  std::string(first) + " … " + rest + " (" + std::to_string(speaker) + ", " +
                                      std::to_string(int(pause * 1000)) + " ms)"});
            }
    struct Sentence {
        std::vector<float> samples;
        std::size_t speechEnd;
    };
    std::vector<Sentence> finished;
    for (int speaker : speakers)
        for (const char* text : Finished) {
            auto speech = Trimmed(tts.generate(text, speaker, 1.0f));
            std::vector<float> samples(Rate / 2, 0.0f);
            samples.insert(samples.end(), speech.begin(), speech.end());
            const std::size_t end = samples.size();
            samples.resize(samples.size() + 2 * Rate, 0.0f);
            finished.push_back({std::move(samples), end});
        }

    std::printf("%zu sentences with a pause inside, %zu finished sentences, voices slt, rms, awb\n",
                paused.size(), finished.size());
    std::printf("%-22s %8s %20s %20s\n", "quick end silence", "split", "end wait median ms",
                "end wait worst ms");
    for (double quick : {0.0, 250.0, 300.0, 350.0, 400.0, 450.0}) {
        VadSettings settings;
        settings.QuickEndSilenceMs = quick > 0 ? quick : settings.EndSilenceMs;
        int split = 0;
        for (const auto& p : paused) {
            // Ended before the second piece had begun: the pause ended the utterance.
            const auto [ended, utterance] = Endpoint(p.samples, settings, models.string());
            const bool cut = ended <= p.secondStart;
            split += cut;
            if (cut && verbose)
                std::printf("  split at %.2f s: %s, heard \"%s\"\n", double(ended) / Rate, p.label.c_str(),
                            stt.transcribe(utterance, Rate).c_str());
        }
        std::vector<double> waits;
        for (const auto& s : finished)
            waits.push_back(
                1000.0 *
                (double(Endpoint(s.samples, settings, models.string()).first) - double(s.speechEnd)) / Rate);
        std::sort(waits.begin(), waits.end());
        char label[40];
        std::snprintf(label, sizeof label, quick > 0 ? "%.0f ms" : "none (plain %.0f ms)",
                      quick > 0 ? quick : settings.EndSilenceMs);
        std::printf("%-22s %4d/%zu %20.0f %20.0f\n", label, split, paused.size(), waits[waits.size() / 2],
                    waits.back());
    }
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
