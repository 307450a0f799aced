// The app's recogniser and synthesiser on the real engines, over model directories laid out exactly as
// the speech packs install them: a Flite sentence placed as the test recording is heard, and English and
// Persian sentences become clips.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/Scheduler.h"
#include "plugin/WavFile.h"
#include "speech/SherpaStt.h"
#include "speech/SherpaTts.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace tutor {
namespace {

using velunora::testing::TempDir;
using velunora::tools::PackSources;
using velunora::tools::SpeechPacks;

// Answers yes to every permission query and ignores requests, so listening is never refused here.
class Granted : public IPermissions {
  public:
    bool IsGranted(std::string_view) override { return true; }
    void Request(std::string_view) override {}
};

class SpeechEnginesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto sources = PackSources::Debian();
        // Describing the packs throws when an input file is absent, so a line of text takes the
        // place of the model here.
        sources.VadModel = data.Write("silero_vad_v5.onnx", "the desktop detects speech by energy");
        // Lays out the packs for the voices and the recogniser used below; tts-kokoro is left out
        // because no case selects it.
        for (const char* id : {"vad", "stt-parakeet", "tts-piper", "tts-kitten", "tts-fa"})
            SpeechPacks::LayOut(SpeechPacks::Find(sources, id), data / "models");
    }
    // Declared before settings so that the directory exists when settings.db is opened and is
    // removed only after the store is destroyed.
    TempDir data;
    engine::SettingsStore settings{data / "settings.db"};
    Granted permissions;
};

// How many of the sentence's words were heard.
int WordsHeard(const std::string& sentence, const std::string& heard) {
    std::istringstream said(sentence);
    // Spaces on both sides let the first and last words match as whole words: "cup" is found in "
    // a cup of " but not in " cupboard ".
    std::string lowerHeard = " " + heard + " ";
    for (auto& c : lowerHeard)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int count = 0;
    // Looks each word up on its own, ignoring order. The sentence must be lower case without
    // punctuation, since only the heard text is lowered.
    for (std::string word; said >> word;)
        count += lowerHeard.find(" " + word + " ") != std::string::npos;
    return count;
}

TEST_F(SpeechEnginesTest, FliteSentenceAsTestRecordingIsHeard) {
    const std::string sentence = "i would like a cup of coffee please";
    SherpaTts tts(data.Path(), settings);
    tts.EnglishVoice = "piper";
    auto clip =
        engine::RunSync(tts.SynthesizeAsync("I would like a cup of coffee, please.", std::nullopt, {}));
    // The recording has to be in the data directory before ListenAsync runs, because the
    // recogniser is given the same directory.
    plugin::WavFile::Write(data / "test_input.wav", clip->Data(), clip->Frequency());

    SherpaStt stt(data.Path(), permissions);
    ASSERT_TRUE(stt.IsAvailable());
    EXPECT_EQ(stt.Size(), "parakeet");
    auto heard = engine::RunSync(stt.ListenAsync({}));
    ASSERT_TRUE(heard);
    // The sentence has eight words, so up to three may be misheard before the test fails.
    EXPECT_GE(WordsHeard(sentence, *heard), 5) << "heard: " << *heard;
    EXPECT_TRUE(stt.LastInfo.ends_with("(parakeet/en)")) << stt.LastInfo;
}

TEST_F(SpeechEnginesTest, EnglishAndPersianSentencesBecomeClips) {
    SherpaTts tts(data.Path(), settings);
    struct Case {
        const char* voice;
        const char* text;
        int rate;
    };
    // The Persian case leaves an English voice selected yet expects 22050 Hz instead of 16000,
    // which shows that the text's language overrides EnglishVoice.
    for (const Case& c :
         {Case{"kitten", "Nice to meet you. What would you like to talk about?", 16000},
          Case{"piper", "Let's practise ordering food at a restaurant.", 16000},
          Case{"kitten", "سلام! امروز درباره‌ی سفر صحبت می‌کنیم.", 22050}}) {
        tts.EnglishVoice = c.voice;
        auto clip = engine::RunSync(tts.SynthesizeAsync(c.text, VoiceProfile{.Speaker = 3}, {}));
        EXPECT_EQ(clip->Name(), "tts");
        EXPECT_EQ(clip->Frequency(), c.rate) << c.text;
        EXPECT_GT(clip->Length(), 1.0) << c.text;
        float peak = 0;
        // Takes absolute values so that negative swings count too; a silent clip of the right
        // length would pass the checks above but fail on its peak.
        for (float s : clip->Data())
            peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.05f) << "audible: " << c.text;
    }
}

}  // namespace
}  // namespace tutor
