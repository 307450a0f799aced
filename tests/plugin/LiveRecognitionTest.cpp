// Recognition while the learner speaks: the listener streams each captured piece to the recogniser of
// its models directory, the result is the text of decoding the whole utterance at once, and pauses
// inside a sentence do not end the utterance while a finished sentence still ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "plugin/Listener.h"
#include "plugin/LiveRecogniser.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "plugin/WavFile.h"
#include "tests/plugin/EngineFixtures.h"

namespace tutor::plugin {
namespace {

using velunora::testing::TempDir;
// All audio in these tests has this rate, so Rate / 2 is half a second and 0.4 * Rate is 6400
// samples.
constexpr int Rate = 16000;

// The clip without its trailing quiet (Flite ends every sentence with some).
std::vector<float> Trimmed(std::vector<float> speech) {
    // end is one past the last sample kept. Testing end > 0 first keeps a silent or empty clip
    // from being read before its start; such a clip comes back empty.
    std::size_t end = speech.size();
    while (end > 0 && std::fabs(speech[end - 1]) < 0.01f)
        --end;
    speech.resize(end);
    return speech;
}

class LiveRecognitionTest : public ::testing::Test {
  protected:
    // The recogniser is installed twice: where SttEngine looks for "parakeet", and under
    // "reference", which the first test opens by path with a decoder of its own.
    void SetUp() override {
        testing::AddVad(models);
        testing::AddRecogniser(models, SttEngine::ModelDir("parakeet"));
        testing::AddRecogniser(models, "reference");
        // The tests loop over speakers 0 to 2, one for each voice listed here.
        models.Write("voice/engine.json", R"({"engine": "flite", "kind": "piper", "sample_rate": 16000,
            "speakers": [{"voice": "slt"}, {"voice": "rms"}, {"voice": "awb"}]})");
        tts = std::make_unique<TtsEngine>(models.Path().string(), "piper", "voice", 1);
    }

    // Trimming makes the pause between two pieces just the one Recording puts in, without the
    // clip's own trailing quiet added to it.
    std::vector<float> Say(const std::string& text, int speaker) {
        return Trimmed(tts->generate(text, speaker, 1.0f));
    }

    // Half a second of room, the pieces with the pauses between them, a second and a half of room.
    std::string Recording(const std::vector<std::vector<float>>& pieces, double pauseSeconds) {
        std::vector<float> samples(Rate / 2, 0.0f);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The pause goes in before the second and later pieces only, so n pieces have n - 1
            // pauses.
            if (i > 0) samples.resize(samples.size() + static_cast<std::size_t>(pauseSeconds * Rate), 0.0f);
            samples.insert(samples.end(), pieces[i].begin(), pieces[i].end());
        }
        samples.resize(samples.size() + Rate * 3 / 2, 0.0f);
        // The counter gives each call a new file, so a test can make several recordings without
        // overwriting one.
        auto path = models / ("recording" + std::to_string(count++) + ".wav");
        WavFile::Write(path, samples, Rate);
        return path.string();
    }

    // Declared before tts and so destroyed after it: the directory outlives the engine that was
    // loaded from it.
    TempDir models;
    std::unique_ptr<TtsEngine> tts;
    int count = 0;
};

TEST_F(LiveRecognitionTest, StreamedUtteranceGivesTheTextOfWholeDecoding) {
    // Loaded first and kept for the whole test, because this is the recogniser that Find has to
    // return for the directory below.
    SttEngine live(models.Path().string(), "parakeet", "en", 1);
    // The reference decodes every utterance whole, in the same order, so both carry the same history.
    auto reference = PocketSphinxDecoder({(models / "reference/en-us").string(),
                                          (models / "reference/en-us.lm.bin").string(),
                                          (models / "reference/cmudict-en-us.dict").string(), Rate});
    Listener listener(models.Path().string(), 1);
    auto decoder = LiveRecogniser::Find(models.Path().string());
    ASSERT_NE(decoder, nullptr) << "the loaded recogniser serves its models directory";
    for (const char* text :
         {"Could you tell me the way to the station?", "I would like a cup of coffee please.",
          "Yesterday I went to the market with my sister.", "Good morning, my name is Ali."})
        for (int speaker = 0; speaker < 3; ++speaker) {
            auto heard = listener.listen(6, Recording({Say(text, speaker)}, 0));
            ASSERT_FALSE(heard.empty()) << text;
            // Equal counts show that everything listen returned had already gone through the
            // decoder, before transcribe is called.
            EXPECT_EQ(decoder->StreamedSamples(), heard.size()) << "streamed while listening: " << text;
            const std::string streamed = live.transcribe(heard, Rate);
            EXPECT_FALSE(streamed.empty()) << text;
            // Twelve utterances pass through both decoders, four texts by three speakers. One more
            // or one fewer decode on either side would put the two histories out of step.
            EXPECT_EQ(streamed, reference.Decode(heard)) << text << " / speaker " << speaker;
        }
}

TEST_F(LiveRecognitionTest, SamplesOtherThanTheStreamedOnesAreDecodedWhole) {
    SttEngine live(models.Path().string(), "parakeet", "en", 1);
    Listener listener(models.Path().string(), 1);
    auto speech = Say("I would like a cup of coffee please.", 0);
    auto heard = listener.listen(6, Recording({speech}, 0));
    ASSERT_FALSE(heard.empty());
    // The first half of the streamed samples: they begin the same but there are fewer of them. If
    // the streamed result were given for these too, both texts would be equally long and the
    // strict comparison below would fail.
    std::vector<float> other(heard.begin(), heard.begin() + static_cast<long>(heard.size() / 2));
    const std::string half = live.transcribe(other, Rate);
    EXPECT_LT(half.size(), live.transcribe(heard, Rate).size()) << half;
}

TEST_F(LiveRecognitionTest, PausesInsideASentenceKeepOneUtterance) {
    SttEngine live(models.Path().string(), "parakeet", "en", 1);
    Listener listener(models.Path().string(), 1);
    // The pieces of one sentence, spoken with pause seconds of zeros between them.
    struct Case {
        std::vector<const char*> pieces;
        double pause;
    };
    for (const Case& c : {Case{{"I want to", "learn English for my travel."}, 0.4},
                          Case{{"My name is", "Ali and I live in Tehran."}, 0.4},
                          Case{{"Yesterday I went to the", "market with my sister."}, 0.5},
                          Case{{"I like", "football and swimming."}, 0.4}}) {
        std::vector<std::vector<float>> pieces;
        std::size_t spoken = 0;
        for (const char* piece : c.pieces) {
            pieces.push_back(Say(piece, 0));
            spoken += pieces.back().size();
        }
        const std::string recording = Recording(pieces, c.pause);
        auto heard = listener.listen(6, recording);
        // The speech plus the pauses between the pieces; two pieces 0.4 s apart add 6400 samples
        // to the spoken ones. The room before and after is not counted, so whatever the listener
        // keeps of it only makes heard longer, while an utterance cut at the pause lacks the whole
        // second piece.
        const std::size_t whole = spoken + static_cast<std::size_t>(c.pause * Rate * (pieces.size() - 1));
        EXPECT_GE(heard.size(), whole) << c.pieces[0] << " … was cut at " << double(heard.size()) / Rate
                                       << " s: " << live.transcribe(heard, Rate);
    }
}

TEST_F(LiveRecognitionTest, CleaningKeepsACleanRecordingsTranscript) {
    // Two models directories that differ only in their vad settings. The voices still come from
    // the fixture's own directory.
    TempDir plain, denoised;
    plain.Write("vad/engine.json", R"({"engine": "energy-vad", "denoise": false, "high_pass_hz": 0})");
    denoised.Write("vad/engine.json", R"({"engine": "energy-vad", "denoise": true, "high_pass_hz": 80})");
    testing::AddRecogniser(plain, SttEngine::ModelDir("parakeet"));
    testing::AddRecogniser(denoised, SttEngine::ModelDir("parakeet"));
    // Each directory needs a loaded recogniser of its own, since a listener streams to the one
    // that serves its directory.
    SttEngine cleanedStt(denoised.Path().string(), "parakeet", "en", 1);
    SttEngine plainStt(plain.Path().string(), "parakeet", "en", 1);
    Listener cleaned(denoised.Path().string(), 1), untouched(plain.Path().string(), 1);
    for (const char* text : {"I would like a cup of coffee please.", "Yesterday I went to the market."})
        for (int speaker = 0; speaker < 3; ++speaker) {
            // Both listeners get the same file, and both recognisers hear the sentences in the
            // same order, so the cleaning is what differs between the two transcripts.
            const auto recording = Recording({Say(text, speaker)}, 0);
            const auto heardClean = cleanedStt.transcribe(cleaned.listen(6, recording), Rate);
            EXPECT_EQ(heardClean, plainStt.transcribe(untouched.listen(6, recording), Rate))
                << text << " / speaker " << speaker;
        }
}

TEST_F(LiveRecognitionTest, FinishedSentenceEndsSoonerThanThePlainEndSilence) {
    SttEngine live(models.Path().string(), "parakeet", "en", 1);
    Listener listener(models.Path().string(), 1);
    // A 500 ms pause after a finished sentence ends the utterance; without a recogniser it would not.
    auto first = Say("Good morning.", 0), second = Say("How are you today?", 0);
    auto heard = listener.listen(6, Recording({first, second}, 0.5));
    // 0.8 s is 12800 samples. The pause takes 8000, which leaves 4800 for quiet kept before the
    // first sentence; a capture that ran on through the second sentence would be longer.
    EXPECT_LT(heard.size(), first.size() + static_cast<std::size_t>(0.8 * Rate))
        << live.transcribe(heard, Rate);
    // From here the same listener has no recogniser to consult, so an equal pause is judged by the
    // end silence alone. The failure message above still needs live, so the release has to come
    // after it.
    live.release();
    auto plain = listener.listen(6, Recording({first, second}, 0.5));
    EXPECT_GT(plain.size(), first.size() + second.size()) << "the plain end silence keeps both";
}

}  // namespace
}  // namespace tutor::plugin
