// Word error rate of the recogniser on learner sentences it was not built from, before and after the
// conversation's own language model, in one run: every Flite voice and every eSpeak NG English voice,
// each clean, through a phone-band channel (300–3400 Hz at 8 kHz) with pink noise at 15 dB SNR, and at
// ±15 % tempo (sox). "before" is the generic model alone on the raw recording; "after" is the capture
// path's cleaning as the vad pack sets it and the pack's interpolated model; "denoised" adds speexdsp's
// noise suppression.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/WordErrors.h"
#include "plugin/Resampler.h"
#include "plugin/SignalCleaner.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "plugin/WavFile.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace {

namespace fs = std::filesystem;
using namespace tutor::plugin;
constexpr int Rate = 16000;

// Learner sentences with typical errors, none of them in the text the model was built from.
const std::vector<std::string> Sentences = {
    "Hello my name is Ali and I want to learn English for my travel",
    "Yesterday I goed to the shop with my mother",
    "Last summer I buyed a bicycle for my son",
    "My sister go to university every day by bus",
    "I am agree that English is very important",
    "He don't like tea but he like coffee",
    "I have two childs and they are students",
    "Last weekend we eated lunch in a nice restaurant",
    "I usually wake up at seven and I drink tea",
    "I want to travel to London with my friends next year",
};

using velunora::bench::Errors;
using velunora::bench::Words;

int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::vector<float> Read16k(const fs::path& wav) {
    auto audio = WavFile::Read(wav);
    return Resampler::Convert(audio.Samples, audio.SampleRate, Rate);
}

// Pink noise (Paul Kellet's filter over white noise) mixed in at the given SNR against the speech.
std::vector<float> WithNoise(std::vector<float> speech, double snrDb, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1, 1);
    std::vector<float> noise(speech.size());
    float b0 = 0, b1 = 0, b2 = 0;
    for (auto& n : noise) {
        const float w = white(random);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        n = b0 + b1 + b2 + w * 0.1848f;
    }
    auto power = [](const std::vector<float>& s) {
        double e = 0;
        for (float x : s)
            e += double(x) * x;
        return e / std::max<std::size_t>(1, s.size());
    };
    const double gain = std::sqrt(power(speech) / power(noise) / std::pow(10.0, snrDb / 10));
    for (std::size_t i = 0; i < speech.size(); ++i)
        speech[i] += static_cast<float>(gain * noise[i]);
    return speech;
}

struct Tally {
    std::size_t errors = 0, words = 0;
    double Wer() const { return words ? 100.0 * double(errors) / double(words) : 0; }
};

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
    char pattern[] = "/tmp/velunora-recognition-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern, models = root / "models", generic = root / "generic";
    auto sources = velunora::tools::PackSources::Debian();
    sources.VadModel = root / "silero_vad_v5.onnx";
    std::fclose(std::fopen(sources.VadModel.c_str(), "w"));
    for (const char* id : {"stt-parakeet", "tts-kitten"})
        velunora::tools::SpeechPacks::LayOut(velunora::tools::SpeechPacks::Find(sources, id), models);
    // The generic model alone: the same files, an engine.json without the domain model.
    const std::string dir = SttEngine::ModelDir("parakeet");
    fs::create_directories(generic / dir);
    for (const char* name : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
        fs::create_symlink(sources.PocketSphinxModel / name, generic / dir / name);
    std::ofstream(generic / dir / "engine.json")
        << R"({"engine": "pocketsphinx", "language": "en", "sample_rate": 16000, "hmm": "en-us",
              "lm": "en-us.lm.bin", "dict": "cmudict-en-us.dict"})";

    // Every voice's clean recording of every sentence.
    struct Recording {
        std::string family, voice, sentence;
        std::vector<float> samples;
    };
    std::vector<Recording> clean;
    TtsEngine flite(models.string(), "kitten", "kitten-nano-en-v0_8-int8", 1);
    for (auto [speaker, name] :
         {std::pair{1, "slt"}, std::pair{0, "rms"}, std::pair{7, "awb"}, std::pair{4, "kal"}})
        for (const auto& s : Sentences)
            clean.push_back(
                {"Flite", name, s,
                 Resampler::Convert(flite.generate(s, speaker, 1.0f), flite.getSampleRate(), Rate)});
    for (const char* voice : {"en-gb", "en-us", "en-gb-scotland", "en-gb-x-gbclan", "en-gb-x-rp",
                              "en-gb-x-gbcwmd", "en-029", "en-us-nyc"})
        for (std::size_t i = 0; i < Sentences.size(); ++i) {
            const auto wav = root / "espeak.wav";
            if (Run("espeak-ng -v " + std::string(voice) + " -w " + wav.string() + " \"" + Sentences[i] +
                    "\"") != 0)
                continue;
            clean.push_back({"eSpeak NG", voice, Sentences[i], Read16k(wav)});
        }

    // The channels.
    struct Condition {
        std::string name;
        std::vector<Recording> recordings;
    };
    std::vector<Condition> conditions{
        {"clean", clean}, {"phone band + pink noise 15 dB", {}}, {"tempo -15 %", {}}, {"tempo +15 %", {}}};
    unsigned seed = 1;
    for (const auto& r : clean) {
        const auto in = root / "in.wav", out = root / "out.wav";
        WavFile::Write(in, r.samples, Rate);
        Run("sox " + in.string() + " -r 8000 " + out.string() + " sinc 300-3400");
        auto phone = WithNoise(Read16k(out), 15, seed++);
        conditions[1].recordings.push_back({r.family, r.voice, r.sentence, std::move(phone)});
        for (auto [index, factor] : {std::pair{2, "0.85"}, std::pair{3, "1.15"}}) {
            Run("sox " + in.string() + " " + out.string() + " tempo " + factor);
            conditions[static_cast<std::size_t>(index)].recordings.push_back(
                {r.family, r.voice, r.sentence, Read16k(out)});
        }
    }

    std::printf(
        "%zu sentences, %zu recordings per condition; WER before (generic model) → after (with the "
        "conversation's model)\n",
        Sentences.size(), clean.size());
    std::printf("%-32s %-10s %9s %9s %9s\n", "condition", "voices", "before", "after", "denoised");
    for (const auto& condition : conditions) {
        // One thread per column, each with its own recogniser and tallies, all in the same order.
        auto decodeAll = [&](const fs::path& modelRoot, std::map<std::string, Tally>& tallies,
                             const CleanerSettings* cleaning) {
            SttEngine stt(modelRoot.string(), "parakeet", "en", 1);
            for (const auto& r : condition.recordings) {
                std::vector<float> samples = r.samples;
                if (cleaning) {
                    SignalCleaner cleaner(*cleaning, Rate);
                    samples = cleaner.Process(r.samples);
                    auto rest = cleaner.Flush();
                    samples.insert(samples.end(), rest.begin(), rest.end());
                }
                const auto heard = stt.transcribe(samples, Rate);
                const auto ref = Words(r.sentence);
                tallies[r.family].errors += Errors(ref, Words(heard));
                tallies[r.family].words += ref.size();
                if (verbose && cleaning && !cleaning->Denoise)
                    std::printf("  [%s] %s -> %s\n", r.voice.c_str(), r.sentence.c_str(), heard.c_str());
            }
        };
        const CleanerSettings asPacked;
        CleanerSettings denoise = asPacked;
        denoise.Denoise = true;
        std::map<std::string, Tally> before, after, denoised;
        std::thread first([&] { decodeAll(generic, before, nullptr); });
        std::thread third([&] { decodeAll(models, denoised, &denoise); });
        decodeAll(models, after, &asPacked);
        first.join();
        third.join();
        for (const auto& [family, tally] : after)
            std::printf("%-32s %-10s %8.1f%% %8.1f%% %8.1f%%\n", condition.name.c_str(), family.c_str(),
                        before[family].Wer(), tally.Wer(), denoised[family].Wer());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
