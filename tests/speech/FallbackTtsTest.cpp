// The fallback: the primary's clip as it is, the fallback's after a failure with one warning, and a
// cancellation that passes through untouched.
#include "speech/FallbackTts.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"

namespace tutor {
namespace {

// A synthesiser whose answer the test chooses; it counts its calls.
class ScriptedTts : public ITtsEngine {
  public:
    // Must be set before the engine is asked, since calling an empty std::function throws. Tests
    // that expect no call to an engine may leave it empty.
    std::function<std::shared_ptr<engine::AudioClip>()> answer;
    int calls = 0;
    std::optional<VoiceProfile> lastVoice;

    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken) override {
        // Counted before the wait, so a call that ends in an exception counts as well.
        ++calls;
        lastVoice = voice;
        co_await engine::NextFrame();  // answer later, as a real engine does
        // An exception from answer leaves through the task, after the suspension, so the code
        // under test meets it when it awaits and not at the call itself.
        co_return answer();
    }
};

// Gives a mono clip whose name and length are enough to tell it apart; the tests compare the
// pointers and not the sound.
std::shared_ptr<engine::AudioClip> Clip(const char* name, int samples) {
    return engine::AudioClip::Create(name, samples, 1, 22050, false);
}

TEST(FallbackTts, PrimaryClipIsReturnedUnchanged) {
    ScriptedTts primary, fallback;
    // A single sample shows that the result is not judged by its length.
    auto tiny = Clip("tts", 1);  // unusual, still returned
    primary.answer = [&] { return tiny; };
    FallbackTts tts(primary, fallback);
    engine::LogCapture log;
    auto clip = engine::RunSync(tts.SynthesizeAsync("Hello", VoiceProfile{.Speaker = 4}, {}));
    EXPECT_EQ(clip, tiny);
    EXPECT_EQ(fallback.calls, 0);
    // The voice must reach the primary unchanged, here speaker 4.
    EXPECT_EQ(primary.lastVoice->Speaker, 4);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(FallbackTts, FailureFallsBackWithOneWarningEveryTime) {
    ScriptedTts primary, fallback;
    primary.answer = []() -> std::shared_ptr<engine::AudioClip> { throw std::runtime_error("voice broke"); };
    auto murmur = Clip("babble", 100);
    fallback.answer = [&] { return murmur; };
    FallbackTts tts(primary, fallback);
    for (int sentence = 1; sentence <= 2; ++sentence) {
        // A fresh capture for each sentence means that the count of one below covers that sentence
        // alone. A warning given only the first time would fail in the second round.
        engine::LogCapture log;
        EXPECT_EQ(engine::RunSync(tts.SynthesizeAsync("Hello", std::nullopt, {})), murmur);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
        EXPECT_EQ(log.Lines()[0].text, "TTS fallback: voice broke");
        EXPECT_EQ(primary.calls, sentence) << "no memory of the failure: the primary is tried again";
    }
}

TEST(FallbackTts, CancellationPassesThrough) {
    ScriptedTts primary, fallback;
    primary.answer = []() -> std::shared_ptr<engine::AudioClip> { throw engine::OperationCanceled(); };
    // The fallback could answer here, so wrongly treating the cancellation as a failure would
    // return a clip and the expected exception would be missing.
    fallback.answer = [] { return Clip("babble", 10); };
    FallbackTts tts(primary, fallback);
    engine::LogCapture log;
    EXPECT_THROW(engine::RunSync(tts.SynthesizeAsync("Hello", std::nullopt, {})), engine::OperationCanceled);
    EXPECT_EQ(fallback.calls, 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(FallbackTts, FallbackFailurePassesToTheCaller) {
    ScriptedTts primary, fallback;
    primary.answer = []() -> std::shared_ptr<engine::AudioClip> { throw std::runtime_error("first"); };
    fallback.answer = []() -> std::shared_ptr<engine::AudioClip> { throw std::runtime_error("second"); };
    FallbackTts tts(primary, fallback);
    engine::LogCapture log;
    try {
        engine::RunSync(tts.SynthesizeAsync("Hello", std::nullopt, {}));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The caller gets the fallback's own error, not the primary's. The first message is not
        // lost, because the warning has already carried it to the log.
        EXPECT_STREQ(e.what(), "second");
    }
    EXPECT_TRUE(log.Contains("TTS fallback: first"));
}

}  // namespace
}  // namespace tutor
