// Word error rate of the recogniser on learner sentences it was built from none of, in one run: every
// Flite voice and every eSpeak NG English voice, each clean, through a phone-band channel (300–3400 Hz at
// 8 kHz) with pink noise at 15 dB SNR, and at ±15 % tempo (sox).
//   before:   the generic model alone on the raw recording;
//   previous: the conversation's model interpolated in, the capture path's cleaning as the vad pack sets it;
//   after:    that, with the tutor's question as the turn's context and the acoustic model adapted (the
//             wideband or the narrowband transform, as the decoder measures the channel).
// The adaptation is made in the run (minutes), or taken from --adaptation DIR (setup's, say).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/WordErrors.h"
#include "plugin/Resampler.h"
#include "plugin/SignalCleaner.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tools/make-speech-packs/Channels.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace {

namespace fs = std::filesystem;
using namespace tutor::plugin;
using velunora::tools::Channels;
using velunora::tools::SpeechPacks;
constexpr int Rate = 16000;

// Learner sentences with typical errors, none of them in the text the models were built or adapted
// from, each with the tutor's question it answers.
struct Answer {
    std::string Question, Said;
};
const std::vector<Answer> Answers = {
    {"What is your name, and why do you want to learn English?",
     "Hello my name is Ali and I want to learn English for my travel"},
    {"What did you do yesterday?", "Yesterday I goed to the shop with my mother"},
    {"What did you buy last summer?", "Last summer I buyed a bicycle for my son"},
    {"How does your sister get to university?", "My sister go to university every day by bus"},
    {"Do you think English is important for your future?", "I am agree that English is very important"},
    {"Does your father like tea or coffee?", "He don't like tea but he like coffee"},
    {"Do you have any children?", "I have two childs and they are students"},
    {"Where did you have lunch last weekend?", "Last weekend we eated lunch in a nice restaurant"},
    {"What do you usually do in the morning?", "I usually wake up at seven and I drink tea"},
    {"Where do you want to travel next year?", "I want to travel to London with my friends next year"},
};

using velunora::bench::Errors;
using velunora::bench::Words;

struct Tally {
    std::size_t errors = 0, words = 0;
    double Wer() const { return words ? 100.0 * double(errors) / double(words) : 0; }
};

// A recogniser directory from the pack's files with its own engine.json.
void RecogniserDir(const fs::path& from, const fs::path& to, const std::string& config) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != "engine.json")
            fs::create_symlink(fs::absolute(entry.path()), to / entry.path().filename());
    std::ofstream(to / "engine.json") << config;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    fs::path adaptation;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v")
            verbose = true;
        else if (arg == "--adaptation" && i + 1 < argc)
            adaptation = argv[++i];
        else {
            std::fprintf(stderr, "usage: recognition_bench [-v] [--adaptation DIR]\n");
            return 2;
        }
    }
    char pattern[] = "/tmp/velunora-recognition-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern, models = root / "models";
    auto sources = velunora::tools::PackSources::Debian();
    sources.VadModel = root / "silero_vad_v5.onnx";
    std::fclose(std::fopen(sources.VadModel.c_str(), "w"));
    if (adaptation.empty()) {
        std::printf("making the acoustic adaptation (minutes)...\n");
        std::fflush(stdout);
        adaptation = root / "adaptation";
    }
    SpeechPacks::Adapt(sources, adaptation);
    for (const char* id : {"stt-parakeet", "tts-kitten"})
        SpeechPacks::LayOut(SpeechPacks::Find(sources, id), models);
    // The same files under other engine.json: the generic model alone, and the conversation's model
    // without the adaptation.
    const std::string dir = SttEngine::ModelDir("parakeet");
    RecogniserDir(models / dir, root / "generic" / dir,
                  R"({"engine": "pocketsphinx", "language": "en", "sample_rate": 16000, "hmm": "en-us",
                      "lm": "en-us.lm.bin", "dict": "cmudict-en-us.dict"})");
    RecogniserDir(models / dir, root / "previous" / dir,
                  R"({"engine": "pocketsphinx", "language": "en", "sample_rate": 16000, "hmm": "en-us",
                      "lm": "en-us.lm.bin", "domain_lm": "conversation.lm", "domain_weight": 0.5,
                      "dict": "conversation.dict"})");

    // Every voice's clean recording of every sentence.
    struct Recording {
        std::string family, voice;
        const Answer* answer;
        std::vector<float> samples;
    };
    std::vector<Recording> clean;
    TtsEngine flite(models.string(), "kitten", "kitten-nano-en-v0_8-int8", 1);
    for (auto [speaker, name] :
         {std::pair{1, "slt"}, std::pair{0, "rms"}, std::pair{7, "awb"}, std::pair{4, "kal"}})
        for (const auto& a : Answers)
            clean.push_back(
                {"Flite", name, &a,
                 Resampler::Convert(flite.generate(a.Said, speaker, 1.0f), flite.getSampleRate(), Rate)});
    for (const char* voice : {"en-gb", "en-us", "en-gb-scotland", "en-gb-x-gbclan", "en-gb-x-rp",
                              "en-gb-x-gbcwmd", "en-029", "en-us-nyc"})
        for (const auto& a : Answers) {
            auto samples = Channels::Espeak(voice, a.Said, root);
            if (!samples.empty()) clean.push_back({"eSpeak NG", voice, &a, std::move(samples)});
        }

    struct Condition {
        std::string name;
        std::vector<Recording> recordings;
    };
    std::vector<Condition> conditions{
        {"clean", clean}, {"phone band + pink noise 15 dB", {}}, {"tempo -15 %", {}}, {"tempo +15 %", {}}};
    unsigned seed = 1;
    for (const auto& r : clean) {
        conditions[1].recordings.push_back(
            {r.family, r.voice, r.answer,
             Channels::WithPinkNoise(Channels::PhoneBand(r.samples, root), 15, seed++)});
        conditions[2].recordings.push_back(
            {r.family, r.voice, r.answer, Channels::Tempo(r.samples, "0.85", root)});
        conditions[3].recordings.push_back(
            {r.family, r.voice, r.answer, Channels::Tempo(r.samples, "1.15", root)});
    }

    std::printf("%zu sentences, %zu recordings per condition; WER\n", Answers.size(), clean.size());
    std::printf("%-32s %-10s %9s %9s %9s\n", "condition", "voices", "before", "previous", "after");
    for (const auto& condition : conditions) {
        // One thread per column, each with its own recogniser and tallies, all in the same order.
        auto decodeAll = [&](const fs::path& modelRoot, std::map<std::string, Tally>& tallies, bool cleaned,
                             bool context) {
            SttEngine stt(modelRoot.string(), "parakeet", "en", 1);
            for (const auto& r : condition.recordings) {
                std::vector<float> samples = r.samples;
                if (cleaned) {
                    SignalCleaner cleaner(CleanerSettings{}, Rate);
                    samples = cleaner.Process(r.samples);
                    auto rest = cleaner.Flush();
                    samples.insert(samples.end(), rest.begin(), rest.end());
                }
                if (context) stt.setContext(r.answer->Question);
                const auto heard = stt.transcribe(samples, Rate);
                const auto ref = Words(r.answer->Said);
                tallies[r.family].errors += Errors(ref, Words(heard));
                tallies[r.family].words += ref.size();
                if (verbose && context)
                    std::printf("  [%s] %s -> %s\n", r.voice.c_str(), r.answer->Said.c_str(), heard.c_str());
            }
        };
        std::map<std::string, Tally> before, previous, after;
        std::thread first([&] { decodeAll(root / "generic", before, false, false); });
        std::thread second([&] { decodeAll(root / "previous", previous, true, false); });
        decodeAll(models, after, true, true);
        first.join();
        second.join();
        for (const auto& [family, tally] : after)
            std::printf("%-32s %-10s %8.1f%% %8.1f%% %8.1f%%\n", condition.name.c_str(), family.c_str(),
                        before[family].Wer(), previous[family].Wer(), tally.Wer());
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
