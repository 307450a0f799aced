// Speed and accuracy of the desktop speech engines, printed as figures (run it from a release build):
//   1. real-time factor of TtsEngine.generate per voice over 20 sentences (seconds of computing per
//      second of audio; below 0.75 the app keeps a voice);
//   2. PocketSphinx: decode time per second of audio and word error rate over 20 English learner
//      sentences synthesised by Flite (a round trip through both engines), for a female and a male voice;
//   3. the time setContext takes to lean the recogniser towards a new question.
// The model directories are laid out from the Debian engine data as the speech packs install them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/WordErrors.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These sentences serve as text to speak, as the reference for the word error rate and as the
// questions given to setContext. Words keeps only letters and apostrophes, so a number in digits
// would vanish from the reference: write it out, as in "two years".
const std::vector<std::string> English = {
    "I would like a cup of coffee please.",     "Could you tell me the way to the station?",
    "My name is Sara and I live in Tehran.",    "I have been learning English for two years.",
    "What time does the next train leave?",     "I usually go to work by bus.",
    "Yesterday I visited my grandmother.",      "Can I pay by credit card?",
    "The weather is very nice today.",          "I am looking for a new job.",
    "How much does this shirt cost?",           "We are going to the cinema tonight.",
    "She works as a nurse in a big hospital.",  "Please speak a little more slowly.",
    "I want to book a table for two people.",   "My favourite sport is football.",
    "Do you know a good restaurant near here?", "I forgot my keys at home this morning.",
    "Thank you very much for your help.",       "I will call you back in ten minutes.",
};

// Only spoken and timed, through the one voice row that points here; the recognition part runs on
// English alone.
const std::vector<std::string> Persian = {
    "سلام، حال شما چطور است؟",
    "امروز هوا خیلی خوب است.",
    "من دو سال است که انگلیسی یاد می‌گیرم.",
    "لطفاً کمی آهسته‌تر صحبت کنید.",
    "این کلمه به معنی سفر است.",
    "فردا ساعت هشت صبح کلاس داریم.",
    "آیا می‌توانی دوباره تکرار کنی؟",
    "جمله‌ی تو تقریباً درست بود.",
    "بیا درباره‌ی غذا صحبت کنیم.",
    "من در تهران زندگی می‌کنم.",
    "قیمت این پیراهن چقدر است؟",
    "خیلی ممنون از کمک شما.",
    "ده دقیقه‌ی دیگر تماس می‌گیرم.",
    "کتاب من روی میز است.",
    "دیروز به دیدن مادربزرگم رفتم.",
    "معمولاً با اتوبوس به سر کار می‌روم.",
    "رستوران خوبی در این نزدیکی می‌شناسی؟",
    "ورزش مورد علاقه‌ی من فوتبال است.",
    "امشب به سینما می‌رویم.",
    "کلیدهایم را امروز صبح در خانه جا گذاشتم.",
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using velunora::bench::Errors;
using velunora::bench::Words;

}  // namespace

int main(int argc, char** argv) {
    const char* keepEnv = std::getenv("SPEECH_BENCH_VERBOSE");
    // Any non-empty value of the variable counts, so SPEECH_BENCH_VERBOSE=0 also turns the
    // per-sentence output on. The flag is looked for in the first argument only.
    const bool verbose = (keepEnv && *keepEnv) || (argc > 1 && std::string(argv[1]) == "-v");
    // mkdtemp writes the unique name over the X's, so this has to be a writable array. From then
    // on it holds the real directory, which the paths below and the removal at the end use.
    char pattern[] = "/tmp/velunora-speech-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path models = fs::path(pattern) / "models";
    auto sources = velunora::tools::PackSources::Debian();
    sources.VadModel = fs::path(pattern) / "silero_vad_v5.onnx";
    {
        // Opening for writing and closing again leaves an empty file at the VadModel path. No vad
        // pack is among those laid out below.
        std::FILE* f = std::fopen(sources.VadModel.c_str(), "w");
        if (f) std::fclose(f);
    }
    // The packs have to be in place before the first engine is constructed, since both engine
    // classes are given this models directory.
    for (const char* id : {"stt-parakeet", "tts-piper", "tts-kitten", "tts-kokoro", "tts-fa"})
        velunora::tools::SpeechPacks::LayOut(velunora::tools::SpeechPacks::Find(sources, id), models);

    std::printf("== synthesis: real-time factor of generate over 20 sentences ==\n");
    std::printf("%-34s %8s %9s %8s %8s\n", "voice", "audio s", "compute s", "RTF", "worst");
    struct Voice {
        const char* label;
        const char* kind;
        const char* dir;
        int speaker;
        // Points at one of the two lists above and owns nothing; the lists outlive every row.
        const std::vector<std::string>* text;
    };
    const Voice voices[] = {
        {"kitten speaker 1 (slt)", "kitten", "kitten-nano-en-v0_8-int8", 1, &English},
        {"kitten speaker 0 (rms)", "kitten", "kitten-nano-en-v0_8-int8", 0, &English},
        {"kitten speaker 4 (kal, 8 kHz made)", "kitten", "kitten-nano-en-v0_8-int8", 4, &English},
        {"kitten speaker 7 (awb, pitched)", "kitten", "kitten-nano-en-v0_8-int8", 7, &English},
        {"piper (amy dir, slt)", "piper", "vits-piper-en_US-amy-medium-int8", 0, &English},
        {"piper-male (joe dir, rms)", "piper", "vits-piper-en_US-joe-medium-int8", 0, &English},
        {"kokoro (awb)", "kokoro", "kokoro-multi-lang-v1_1", 0, &English},
        {"persian (espeak-ng fa)", "piper", "vits-piper-fa-haaniye_low", 0, &Persian},
    };
    for (const Voice& v : voices) {
        // Each row gets an engine of its own, so the warm-up call has to be repeated per voice and
        // stays outside the timed loop.
        tutor::plugin::TtsEngine tts(models.string(), v.kind, v.dir, 4);
        tts.generate("Warm up.", v.speaker, 1.0f);  // the first call loads the voice
        double audio = 0, compute = 0, worst = 0;
        for (const auto& sentence : *v.text) {
            auto start = Clock::now();
            auto samples = tts.generate(sentence, v.speaker, 1.0f);
            double took = Seconds(Clock::now() - start);
            // The rate comes from the engine, so rows with different output rates stay comparable:
            // 32000 samples at 16 kHz are 2 s, and 0.1 s of computing for them is a factor of
            // 0.05.
            double seconds = static_cast<double>(samples.size()) / tts.getSampleRate();
            audio += seconds;
            compute += took;
            // The worst column is the highest ratio of a single sentence, while RTF divides the
            // totals, so long sentences weigh more there. Taking 0.1 s for 1 s of audio and 0.1 s
            // for 4 s gives an RTF of 0.04 but a worst of 0.1.
            worst = std::max(worst, took / seconds);
        }
        std::printf("%-34s %8.1f %9.3f %8.4f %8.4f\n", v.label, audio, compute, compute / audio, worst);
    }

    std::printf("\n== recognition: PocketSphinx over Flite sentences (round trip) ==\n");
    auto loadStart = Clock::now();
    // One recogniser serves both speaking voices and the context timing after them; the load
    // figure covers its constructor alone.
    tutor::plugin::SttEngine stt(models.string(), "parakeet", "en", 4);
    std::printf("recogniser load: %.2f s\n", Seconds(Clock::now() - loadStart));
    std::printf("%-26s %8s %9s %11s %7s\n", "speaking voice", "audio s", "decode s", "s per s", "WER");
    for (const auto& [label, dir] : {std::pair{"female (slt)", "vits-piper-en_US-amy-medium-int8"},
                                     std::pair{"male (rms)", "vits-piper-en_US-joe-medium-int8"}}) {
        tutor::plugin::TtsEngine tts(models.string(), "piper", dir, 4);
        double audio = 0, decode = 0;
        std::size_t errors = 0, words = 0;
        for (const auto& sentence : English) {
            auto samples = tts.generate(sentence, 0, 1.0f);
            // The clock starts after the sentence has been synthesised, so the decode time holds
            // no synthesis.
            auto start = Clock::now();
            // The samples are taken as 16 kHz here and in the audio length below, without asking
            // getSampleRate. A voice with another rate would have to be converted first.
            auto heard = stt.transcribe(samples, 16000);
            decode += Seconds(Clock::now() - start);
            audio += static_cast<double>(samples.size()) / 16000;
            auto ref = Words(sentence);
            auto e = Errors(ref, Words(heard));
            errors += e;
            words += ref.size();
            if (verbose)
                std::printf("  %zu/%zu  %s  ->  %s\n", e, ref.size(), sentence.c_str(), heard.c_str());
        }
        // Errors and words are summed over all sentences before dividing, so a short sentence
        // doesn't count as much as a long one. Insertions count too, so the rate can pass 100 %.
        std::printf("%-26s %8.1f %9.2f %11.3f %6.1f%%\n", label, audio, decode, decode / audio,
                    100.0 * static_cast<double>(errors) / static_cast<double>(words));
    }
    // The turn's context is taken before listening begins (its time would delay the capture); the
    // search is rebuilt when the utterance starts, which a second of speech then waits for.
    std::vector<double> taking, starting, same;
    // One second at 16 kHz; the same silent input for every question leaves the context as what
    // changes between the timings.
    const std::vector<float> second(16000, 0.0f);
    for (const auto& question : English) {
        auto start = Clock::now();
        stt.setContext(question);
        taking.push_back(Seconds(Clock::now() - start) * 1000);
        start = Clock::now();
        // This must be the first transcribe after setContext, because it is the one that bears the
        // rebuilding of the search.
        stt.transcribe(second, 16000);
        starting.push_back(Seconds(Clock::now() - start) * 1000);
        start = Clock::now();
        // Repeats the call with the context unchanged; the gap to the previous timing is what a
        // new context costs.
        stt.transcribe(second, 16000);
        same.push_back(Seconds(Clock::now() - start) * 1000);
    }
    // Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
    // upper middle value, the 11th smallest of 20; the vector must not be empty.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "\nturn context over %zu questions (medians): setContext %.1f ms; a second of silence decoded in "
        "%.0f ms after a new context, %.0f ms with the same\n",
        English.size(), median(taking), median(starting), median(same));
    // With an error code, a failed clean-up neither throws nor changes the exit status.
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
