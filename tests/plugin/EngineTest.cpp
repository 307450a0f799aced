// The plugin's synthesisers and recogniser on the real engines: Flite speakers, speed and rate, eSpeak
// NG in Persian, PocketSphinx hearing a Flite sentence, and the errors of badly laid out directories.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tests/plugin/EngineFixtures.h"

namespace tutor::plugin {
namespace {

using velunora::testing::TempDir;

// Runs real speech engines on model directories written for each test. The synthesis tests judge
// output by length, range and rough pitch, because the samples themselves vary between runs, and
// the recogniser is fed a sentence the synthesiser has just spoken. Error tests pass a constructor
// or call to ErrorOf, which returns the text of a std::runtime_error, and look for the expected
// fragment in it.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Median pitch of voiced 40 ms frames by autocorrelation, in Hz (rough, enough to order voices).
double Pitch(const std::vector<float>& s, int rate) {
    const int n = rate / 25;
    std::vector<double> found;
    // Each frame is compared with a copy of itself up to rate / 60 samples later. That is less
    // than the frame length rate / 25, so two frames' worth of samples ahead keeps every index in
    // range.
    for (std::size_t at = 0; at + 2 * n < s.size(); at += n) {
        double energy = 0;
        for (int i = 0; i < n; ++i)
            energy += s[at + i] * s[at + i];
        // Skips pauses and faint sounds, whose mean square is below 0.002, an RMS of about 0.045.
        if (energy / n < 2e-3) continue;
        int best = 0;
        double bestValue = 0;
        // At 16 kHz the lags run from 40 to 265 samples, which covers 400 Hz down to about 60 Hz;
        // a best lag of 80 would mean 200 Hz.
        for (int lag = rate / 400; lag < rate / 60; ++lag) {
            double c = 0;
            for (int i = 0; i < n; ++i)
                c += s[at + i] * s[at + i + lag];
            // The strict comparison keeps the shorter of two equal lags. With no positive
            // correlation best stays 0 and the frame is left out, which also avoids dividing by
            // zero.
            if (c > bestValue) {
                bestValue = c;
                best = lag;
            }
        }
        if (best > 0) found.push_back(static_cast<double>(rate) / best);
    }
    if (found.empty()) return 0;
    // Only the middle element is put in place, which is enough for a median; an even count gives
    // the upper of the two middle values.
    std::nth_element(found.begin(), found.begin() + static_cast<long>(found.size() / 2), found.end());
    return found[found.size() / 2];
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests address speakers by their place in this list: 0 is slt, 1 slt raised, 2 kal, 3
        // rms and 4 kal raised. Inserting or reordering entries shifts those numbers.
        models.Write("flite/engine.json", R"({"engine": "flite", "kind": "kitten", "sample_rate": 16000,
            "speakers": [{"voice": "slt"}, {"voice": "slt", "pitch": 1.5}, {"voice": "kal"}, {"voice": "rms"},
                         {"voice": "kal", "pitch": 1.5}]})");
    }
    TempDir models;
};

TEST_F(EngineTest, FliteSpeaksEverySpeakerAtTheDirectoryRate) {
    TtsEngine tts(models.Path().string(), "kitten", "flite", 4);
    EXPECT_EQ(tts.getSampleRate(), 16000);
    EXPECT_EQ(tts.getNumSpeakers(), 5);
    const std::string text = "I would like a cup of coffee please.";
    std::vector<std::vector<float>> voices;
    for (int speaker = 0; speaker < 5; ++speaker) {
        auto samples = tts.generate(text, speaker, 1.0f);
        // About two seconds whatever the voice (kal is made at 8 kHz and delivered at 16 kHz).
        EXPECT_GT(samples.size(), 16000u) << speaker;
        EXPECT_LT(samples.size(), 16000u * 5) << speaker;
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s >= -1 && s <= 1; }));
        voices.push_back(samples);
    }
    // Flite's excitation is noisy, so the samples differ between runs; lengths and pitch do not.
    EXPECT_NE(voices[0].size(), voices[3].size()) << "slt and rms are different voices";
    // The factor is 1.5, but the estimate is rough, so a rise of a fifth is enough.
    EXPECT_GT(Pitch(voices[1], 16000), Pitch(voices[0], 16000) * 1.2) << "the pitch variant is higher";
    EXPECT_GT(Pitch(voices[4], 16000), Pitch(voices[2], 16000) * 1.2) << "also for the diphone voice";
    EXPECT_LT(Pitch(voices[3], 16000), Pitch(voices[1], 16000)) << "rms is lower than slt";
    // Lengths are repeatable for one voice, so equal length stands in for the same speaker on both
    // sides of the valid range.
    EXPECT_EQ(tts.generate(text, 9, 1.0f).size(), voices[0].size()) << "an unknown speaker is the first";
    EXPECT_EQ(tts.generate(text, -1, 1.0f).size(), voices[0].size());
}

// RTLD_NOLOAD makes dlopen return a handle only if the library is already in the process, so
// asking does not load it. For "slt" the name is libflite_cmu_us_slt.so.1.
bool FliteVoiceLoaded(const std::string& voice) {
    return ::dlopen(("libflite_cmu_us_" + voice + ".so.1").c_str(), RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}

// In a fresh process (the test binary started again): no voice library before a speaker speaks, then
// only the one that spoke. The exit code answers, the last line says what did not hold.
[[noreturn]] void SpeakOnceAndExit(const std::filesystem::path& models) {
    // Keeps the first failure: each later check runs only while this is empty, so nothing is
    // spoken once a step has failed.
    std::string failure;
    if (FliteVoiceLoaded("slt") || FliteVoiceLoaded("kal")) failure = "a voice was loaded at start";
    TtsEngine tts(models.string(), "kitten", "flite", 4);
    if (failure.empty() && FliteVoiceLoaded("slt")) failure = "making the engine loaded a voice";
    if (failure.empty() && tts.generate("Hello there.", 0, 1.0f).empty()) failure = "slt said nothing";
    if (failure.empty() && !FliteVoiceLoaded("slt")) failure = "slt spoke without its library";
    if (failure.empty() && FliteVoiceLoaded("kal")) failure = "kal was loaded without speaking";
    std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
    std::exit(failure.empty() ? 0 : 1);
}

TEST_F(EngineTest, FliteVoicesLoadWhenTheyFirstSpeak) {
    // This style starts the test binary again for the child instead of only forking. A plain fork
    // would inherit voice libraries that earlier tests had loaded, and the first check would fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SpeakOnceAndExit(models.Path()), ::testing::ExitedWithCode(0), "ok");
}

TEST_F(EngineTest, SpeedChangesTheLength) {
    TtsEngine tts(models.Path().string(), "kitten", "flite", 4);
    const std::string text = "The weather is lovely today, shall we go for a walk?";
    const double normal = static_cast<double>(tts.generate(text, 0, 1.0f).size());
    EXPECT_NEAR(tts.generate(text, 0, 2.0f).size() / normal, 0.5, 0.1);
    EXPECT_NEAR(tts.generate(text, 0, 0.5f).size() / normal, 2.0, 0.3);
    EXPECT_EQ(tts.generate(text, 0, 0.0f).size(), static_cast<std::size_t>(normal))
        << "no speed means normal";
    EXPECT_TRUE(tts.generate("   ", 0, 1.0f).empty());
}

TEST_F(EngineTest, EspeakSpeaksPersian) {
    testing::AddEspeak(models, "fa");
    TtsEngine tts(models.Path().string(), "piper", "fa", 4);
    EXPECT_EQ(tts.getSampleRate(), 22050);
    auto samples = tts.generate("سلام، امروز هوا خیلی خوب است.", 0, 1.0f);
    EXPECT_GT(samples.size(), 22050u) << "more than a second of speech";
    // Speed 1.5 should give about 0.67 of the length; the bound of 0.85 leaves slack.
    auto faster = tts.generate("سلام، امروز هوا خیلی خوب است.", 0, 1.5f);
    EXPECT_LT(faster.size(), samples.size() * 0.85);
}

TEST_F(EngineTest, BadVoiceDirectoriesFailNamingThem) {
    models.Write("empty/readme.txt", "");
    models.Write("wrong-engine/engine.json", R"({"engine": "festival", "kind": "piper"})");
    models.Write("no-dict/engine.json",
                 R"({"engine": "espeak-ng", "kind": "piper", "data": ".", "voice": "xx"})");
    // The real data is linked in, so the dictionary for "xx" is the one thing lacking.
    testing::LinkInto(models / "no-dict", "espeak-ng-data", testing::EspeakData());
    models.Write("bad-voice/engine.json",
                 R"({"engine": "flite", "kind": "piper", "speakers": [{"voice": "bob"}]})");
    models.Write("rms-pitch/engine.json",
                 R"({"engine": "flite", "kind": "piper", "speakers": [{"voice": "rms", "pitch": 1.3}]})");
    struct Case {
        const char* dir;
        const char* kind;
        const char* error;
    };
    for (const Case& c :
         {Case{"missing", "piper", "does not exist"}, Case{"empty", "piper", "has no engine.json"},
          Case{"flite", "piper", "holds a 'kitten' voice, not 'piper'"},
          Case{"wrong-engine", "piper", "unknown engine 'festival'"},
          Case{"no-dict", "piper", "lacks espeak-ng-data/xx_dict"},
          Case{"bad-voice", "piper", "unknown Flite voice 'bob'"},
          Case{"rms-pitch", "piper", "'rms' takes no pitch factor"}}) {
        // Construction alone must throw, before any text is spoken. The "flite" case uses the
        // valid directory from SetUp and fails only on its kind.
        auto error = ErrorOf([&] { TtsEngine(models.Path().string(), c.kind, c.dir, 4); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.dir << ": " << error;
        EXPECT_NE(error.find((models / c.dir).string()), std::string::npos) << c.dir << ": " << error;
    }
}

TEST_F(EngineTest, PocketSphinxHearsAFliteSentence) {
    const std::string dir = SttEngine::ModelDir("parakeet");
    EXPECT_EQ(dir, "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8");
    EXPECT_EQ(SttEngine::ModelDir("small"), "sherpa-onnx-whisper-small");
    // The folder carries the name ModelDir gives, yet holds PocketSphinx data: engine.json, not
    // the folder name, decides which engine serves it.
    testing::AddRecogniser(models, dir);
    TtsEngine tts(models.Path().string(), "kitten", "flite", 4);
    auto speech = tts.generate("I would like a cup of coffee please.", 3, 1.0f);

    SttEngine stt(models.Path().string(), "parakeet", "en", 4);
    std::string heard = stt.transcribe(speech, 16000);
    std::istringstream words(heard);
    int known = 0;
    // Spaces around both the word and the sentence make only whole words count, so "off" does not
    // match inside "coffee". Five matches are asked for, since the recogniser may mishear some of
    // the eight words.
    for (std::string w; words >> w;)
        known +=
            std::string(" i would like a cup of coffee please ").find(" " + w + " ") != std::string::npos;
    EXPECT_GE(known, 5) << heard;
    EXPECT_EQ(stt.transcribe({}, 16000), "");

    // Another rate is refused, not resampled, so callers must convert first.
    EXPECT_NE(ErrorOf([&] { stt.transcribe(speech, 8000); }).find("takes 16000 Hz"), std::string::npos);
    // Comes last because the engine cannot transcribe afterwards.
    stt.release();
    EXPECT_NE(ErrorOf([&] { stt.transcribe(speech, 16000); }).find("released"), std::string::npos);
}

TEST_F(EngineTest, RecogniserDirectoryErrors) {
    // Only the declared language differs; the linked model is the same English one, so the refusal
    // must come from comparing the setting with the requested language.
    testing::AddRecogniser(models, SttEngine::ModelDir("tiny"), "de");
    auto wrongLanguage = ErrorOf([&] { SttEngine(models.Path().string(), "tiny", "en", 4); });
    EXPECT_NE(wrongLanguage.find("speaks 'de', not 'en'"), std::string::npos) << wrongLanguage;
    auto missing = ErrorOf([&] { SttEngine(models.Path().string(), "small", "en", 4); });
    EXPECT_NE(missing.find("sherpa-onnx-whisper-small does not exist"), std::string::npos) << missing;
    auto notRecogniser = ErrorOf([&] {
        models.Write("sherpa-onnx-whisper-base/engine.json", R"({"engine": "flite"})");
        SttEngine(models.Path().string(), "base", "en", 4);
    });
    EXPECT_NE(notRecogniser.find("served by 'flite', not 'pocketsphinx'"), std::string::npos)
        << notRecogniser;
}

}  // namespace
}  // namespace tutor::plugin
