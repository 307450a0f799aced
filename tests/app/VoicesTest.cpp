// Voice selection: a chosen speaker per character, stored and heard; going back to the character's own;
// a preview that speaks with another speaker and leaves the choice alone.
#include "app/TutorApp.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/io/SettingsStore.h"
#include "speech/ITtsEngine.h"
#include "tests/app/AppFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

// Remembers the speaker of every request; each clip is a short tone.
struct SpeakerTts : ITtsEngine {
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken) override {
        // A request without a voice is recorded as -100, which no speaker number in these tests
        // equals, so it cannot pass for a chosen speaker.
        speakers.push_back(voice ? voice->Speaker : -100);
        // 1600 samples at 16000 Hz last 0.1 s.
        co_return engine::AudioClip::FromSamples("tone", std::vector<float>(1600, 0.2f), 16000);
    }
    std::vector<int> speakers;
};

class VoicesTest : public AppTest {
  protected:
    VoicesTest() {
        engine::AudioMixer::Main().UseHeadless();
        PointAt("http://127.0.0.1:" + std::to_string(ServerProcess::FreePort()));
        Launch();
        // Frames are stepped until no start-up task is running, and only then are the engines
        // replaced, so that start-up work does not mix with the speech the tests count.
        StepUntil([&] { return app->RunningTasks() == 0; });
        // Api() gives a const client while UseEngines wants a mutable one. The app's own client is
        // handed back, and speech now goes to the recording engine.
        app->UseEngines(*const_cast<ApiClient*>(app->Api()), nullptr, &tts);
    }
    std::string VoiceChip() {
        return Find("Conversation/VoiceChip/Label")->GetComponent<PersianLabel>()->Value();
    }
    SpeakerTts tts;
};

}  // namespace

TEST_F(VoicesTest, AChosenSpeakerIsStoredHeardAndShownUntilReset) {
    EXPECT_EQ(app->VoiceKey(), "voice_vela");
    EXPECT_TRUE(app->UsesDefaultVoice());
    EXPECT_EQ(app->CurrentVoice(), 1);

    app->SetVoice(2);
    EXPECT_FALSE(app->UsesDefaultVoice());
    EXPECT_EQ(app->CurrentVoice(), 2);
    // The fallback -5 differs from every speaker used here, so a missing key fails the comparison.
    EXPECT_EQ(app->Settings().GetInt("voice_vela", -5), 2);
    // The chip counts from one: speaker 2 is shown as ۳, and the default speaker 1 as ۲ after the
    // reset.
    EXPECT_EQ(VoiceChip(), "صدا ۳");
    app->Spawn(app->SpeakAsync("Hello", 1, app->Lifetime()), "speak");
    ASSERT_TRUE(StepUntil([&] { return !tts.speakers.empty(); }));
    EXPECT_EQ(tts.speakers.back(), 2);

    app->ResetVoice();
    EXPECT_TRUE(app->UsesDefaultVoice());
    // A reset removes the key rather than storing speaker 1 under it.
    EXPECT_FALSE(app->Settings().Has("voice_vela"));
    EXPECT_EQ(app->CurrentVoice(), 1);
    EXPECT_EQ(VoiceChip(), "صدا ۲");
}

TEST_F(VoicesTest, APreviewSpeaksWithItsSpeakerAndKeepsTheChoice) {
    app->SetVoice(5);
    app->Spawn(app->PreviewVoice(3, app->Lifetime()), "preview");
    // Waiting for every task, not just the first request, lets the count below catch a preview
    // that asks for speech twice.
    ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    ASSERT_EQ(tts.speakers.size(), 1u);
    EXPECT_EQ(tts.speakers[0], 3);
    EXPECT_EQ(app->CurrentVoice(), 5);
    EXPECT_EQ(app->Settings().GetInt("voice_vela", -5), 5);
    app->Spawn(app->SpeakAsync("Hello", 1, app->Lifetime()), "speak");
    ASSERT_TRUE(StepUntil([&] { return tts.speakers.size() == 2; }));
    EXPECT_EQ(tts.speakers[1], 5);
    // Without the synthesiser's quality voice a speaker changes nothing that is heard.
    EXPECT_FALSE(app->QualityVoiceInstalled());
    EXPECT_FALSE(app->VoicePickerWorks());
}
