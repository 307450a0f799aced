// The stage in the whole app: the built-in character at first run, falling back when the saved one
// cannot be shown, the settings a shown character leaves, swapping the avatar while it speaks, the
// catalogue and unlocking.
#include <cmath>

#include "app/TutorApp.h"
#include "avatars/IModelAvatar.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace tutor;
using namespace tutor::testing;
using velunora::testing::ScriptedServer;

namespace {

// Each sentence becomes a four-second tone: long enough to be playing when the avatar is swapped.
struct ToneTts : ITtsEngine {
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile>,
                                                                     engine::CancellationToken) override {
        // Every sample has the same level, 0.3, so a mix taken at any moment of the 64000 / 16000
        // = 4 seconds carries the same energy, and a check of loudness does not depend on where
        // playback stands.
        co_return engine::AudioClip::FromSamples(text, std::vector<float>(64000, 0.3f), 16000);
    }
};

class StageTest : public AppTest {
  protected:
    // The main mixer is shared by the whole process, so it is made headless in the constructor,
    // before any test body launches the app and starts a source.
    StageTest() { engine::AudioMixer::Main().UseHeadless(); }

    void LaunchAgainst(const std::string& url) {
        PointAt(url);
        Launch();
    }
    // The port is one nobody listens on, so requests to the backend fail and whatever reaches the
    // stage comes from shipped or installed files and the saved settings.
    void LaunchOffline() { LaunchAgainst("http://127.0.0.1:" + std::to_string(ServerProcess::FreePort())); }
    bool CharacterOnStage() {
        return StepUntil([&] {
            engine::Node* node = app->StageAvatarObject();
            return node != nullptr && node->Name() == "Character" && app->RunningTasks() == 0;
        });
    }
    // The built-in model as the installed file of another id.
    void InstallAs(const std::string& id) {
        const auto bytes = engine::Resources::LoadBytes("Characters/Base_Female");
        // The string is built from a pair of iterators because a binary model holds zero bytes, at
        // which a string made from a plain char pointer would end.
        dir.Write("data/characters/" + id + ".vrm", std::string(bytes.begin(), bytes.end()));
    }
    engine::SettingsStore& S() { return app->Settings(); }
};

}  // namespace

TEST_F(StageTest, FirstRunShowsTheBuiltInCharacterFromTheShippedFile) {
    LaunchOffline();
    // The primitive face stands in until the model has loaded.
    ASSERT_NE(app->StageAvatarObject(), nullptr);
    // Checked before any further frame is stepped; once the load completes, the node has the other
    // name.
    EXPECT_EQ(app->StageAvatarObject()->Name(), "Avatar");
    EXPECT_NE(dynamic_cast<SimpleFaceAvatar*>(app->Orchestrator().Avatar()), nullptr);
    ASSERT_TRUE(CharacterOnStage());
    EXPECT_NE(dynamic_cast<IModelAvatar*>(app->Orchestrator().Avatar()), nullptr);
    EXPECT_EQ(app->World().Find("Avatar"), nullptr);
    EXPECT_EQ(app->CurrentCharacter(), "vela");
    EXPECT_EQ(app->CurrentVoice(), 1);
    EXPECT_EQ(Strings::Tutor, "Vela");
    EXPECT_EQ(S().GetText("character"), "vela");
    // The fallback -5 is a value no test stores, so a missing key cannot pass. With a fallback of
    // 0 the check of character_male below would succeed even if nothing had been saved.
    EXPECT_EQ(S().GetInt("character_voice", -5), 1);
    EXPECT_EQ(S().GetInt("character_male", -5), 0);
    // The stage camera waits for the conversation screen; the background camera clears first.
    EXPECT_FALSE(app->AvatarCamera()->Enabled);
    // A mask of 0 selects no layer, so this camera draws no objects, and the lower depth puts it
    // before the stage camera.
    EXPECT_EQ(app->BackgroundCamera()->CullingMask, 0u);
    EXPECT_LT(app->BackgroundCamera()->Depth, app->AvatarCamera()->Depth);
}

TEST_F(StageTest, ASavedCharacterWhoseFileIsGoneFallsBackToTheBuiltInOne) {
    // No file is written for "nova", and each seeded value differs from the built-in character's,
    // so every check below proves that the setting was overwritten and not merely left alone.
    Seed([](engine::SettingsStore& s) {
        s.SetText("character", "nova");
        s.SetText("character_name", "Nova");
        s.SetText("character_persona", "Dry wit.");
        s.SetInt("character_voice", 3);
        s.SetInt("character_male", 1);
    });
    LaunchOffline();
    ASSERT_TRUE(CharacterOnStage());
    EXPECT_EQ(app->CurrentCharacter(), "vela");
    EXPECT_EQ(S().GetText("character"), "vela");
    EXPECT_EQ(S().GetText("character_name"), "Vela");
    EXPECT_EQ(S().GetText("character_persona"), "Warm, patient and a little humorous.");
    EXPECT_EQ(S().GetInt("character_voice", -5), 1);
    EXPECT_EQ(S().GetInt("character_male", -5), 0);
}

TEST_F(StageTest, ASavedInstalledCharacterIsRestoredWithItsChosenVoice) {
    InstallAs("nova");
    Seed([](engine::SettingsStore& s) {
        s.SetText("character", "nova");
        s.SetText("character_name", "Nova");
        s.SetInt("character_voice", 3);
        s.SetInt("character_male", 1);
        // The voice chosen for one character is stored under its own id and wins over
        // character_voice: 6 is expected below, not 3.
        s.SetInt("voice_nova", 6);
    });
    LaunchOffline();
    ASSERT_TRUE(CharacterOnStage());
    EXPECT_EQ(app->CurrentCharacter(), "nova");
    EXPECT_EQ(Strings::Tutor, "Nova");
    EXPECT_EQ(app->CurrentVoice(), 6);
    EXPECT_EQ(app->Orchestrator().character.displayName, "Nova");
    // No persona saved: the built-in one stays in the profile, "" is saved.
    EXPECT_EQ(app->Orchestrator().character.persona, "Warm, patient and a little humorous.");
    EXPECT_EQ(S().GetText("character_persona", "x"), "");
}

TEST_F(StageTest, SwappingWhileTheTutorSpeaksNeverLeavesTheOrchestratorOnAGoneAvatar) {
    InstallAs("nova");
    LaunchOffline();
    ASSERT_TRUE(CharacterOnStage());
    ToneTts tts;
    app->UseEngines(*const_cast<ApiClient*>(app->Api()), nullptr, &tts);
    IAvatar* before = app->Orchestrator().Avatar();
    app->Spawn(app->SpeakAsync("Hello there", 1, app->Lifetime()), "speak");
    // The swap has to hit a source that is really playing; without this wait the test could pass
    // with no speech under way.
    ASSERT_TRUE(StepUntil([&] { return before->Voice()->IsPlaying(); }));

    TutorCharacter nova;
    nova.id = "nova";
    nova.name = "Nova";
    nova.persona = "Dry wit.";
    nova.voice = 2;
    nova.gender = "m";
    // The lambda takes the app and the character as parameters, not captures: parameters are kept
    // in the coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    app->Spawn(
        [](TutorApp& a, TutorCharacter c) -> engine::Task<void> {
            const bool shown = co_await a.UseCharacter(c, a.Lifetime());
            EXPECT_TRUE(shown);
        }(*app, nova),
        "use");
    ASSERT_TRUE(StepUntil([&] { return app->CurrentCharacter() == "nova"; }));
    // The old avatar may be destroyed by now, so its pointer is only compared, never followed.
    EXPECT_NE(app->Orchestrator().Avatar(), before);
    EXPECT_FALSE(app->StageAvatarObject()->IsDestroyed());
    // The speech that was playing ends with its source; frames go on without touching it.
    Pump(0.5);
    EXPECT_EQ(app->Orchestrator().character.persona, "Dry wit.");
    // The gender "m" of the character is saved as 1.
    EXPECT_EQ(S().GetInt("character_male", -5), 1);
    EXPECT_EQ(S().GetInt("character_voice", -5), 2);
}

TEST_F(StageTest, AFileNoKindTakesIsReportedAndTheCurrentCharacterStays) {
    // The file exists under the expected name, so the load gets past finding it and fails on its
    // content.
    dir.Write("data/characters/junk.vrm", "not a model at all, just text");
    LaunchOffline();
    ASSERT_TRUE(CharacterOnStage());
    IAvatar* before = app->Orchestrator().Avatar();
    engine::LogCapture log;
    // Starts as true, so that false afterwards proves the coroutine ran to its end and wrote the
    // result. It is written through a reference to this local, hence the wait for all tasks before
    // it is read.
    bool shown = true;
    app->Spawn(
        [](TutorApp& a, bool& out) -> engine::Task<void> {
            out = co_await a.ShowCharacter("junk", "Junk", "", 1, false, a.Lifetime());
        }(*app, shown),
        "show");
    ASSERT_TRUE(StepUntil([&] { return app->RunningTasks() == 0; }));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(log.Contains("character load failed: "));
    EXPECT_EQ(app->Orchestrator().Avatar(), before);
    EXPECT_EQ(app->CurrentCharacter(), "vela");
}

TEST_F(StageTest, TheCatalogueAndUnlockingReachTheCreditChip) {
    ScriptedServer server;
    const ScriptedServer::Fields json{{"Content-Type", "application/json"}};
    server.Script("GET", "/characters",
                  {.Headers = json, .Body = R"([{"id":"arman","name":"Arman","price_credits":300}])"});
    server.Script("POST", "/characters/arman/unlock",
                  {.Headers = json, .Body = R"({"unlocked":true,"balance":80})"});
    LaunchAgainst(server.Url());
    ASSERT_TRUE(CharacterOnStage());
    app->Spawn(app->RefreshCharacters(app->Lifetime()), "characters");
    ASSERT_TRUE(StepUntil([&] { return app->Characters().size() == 1; }));
    // A copy of the list's entry. The unlock task sets the flag on this very object, which
    // therefore has to outlive the task.
    TutorCharacter arman = app->Characters()[0];
    EXPECT_FALSE(arman.unlocked);
    EXPECT_FALSE(app->CharacterInstalled(arman));
    app->Spawn(app->UnlockCharacter(arman, app->Lifetime()), "unlock");
    ASSERT_TRUE(StepUntil([&] { return arman.unlocked; }));
    EXPECT_EQ(app->Balance(), 80);
    engine::RectTransform* chip = Find("Conversation/Credits/Label");
    // 80 credits show as 10 minutes, which is 8 credits a minute.
    EXPECT_EQ(chip->GetComponent<PersianLabel>()->Value(), "۱۰ دقیقه");

    // A failing catalogue keeps the list it had.
    engine::LogCapture log;
    server.Script("GET", "/characters", {.Status = 500, .Body = "down"});
    app->Spawn(app->RefreshCharacters(app->Lifetime()), "characters");
    // The list has one entry before and after the failure, so its size cannot tell when the
    // request is over; the log line can.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("characters: "); }));
    EXPECT_EQ(app->Characters().size(), 1u);
}

TEST_F(StageTest, TheTutorOnStageIsHeardWhileSheSpeaks) {
    LaunchOffline();
    ASSERT_TRUE(CharacterOnStage());
    ToneTts tts;
    app->UseEngines(*const_cast<ApiClient*>(app->Api()), nullptr, &tts);
    app->Spawn(app->SpeakAsync("Hello there", 1, app->Lifetime()), "speak");
    ASSERT_TRUE(StepUntil([&] { return app->Orchestrator().Avatar()->Voice()->IsPlaying(); }));
    host.Step(5);
    // What the sound card would get now: the mix of the playing sources.
    std::vector<float> mixed(2 * 512);
    engine::AudioMixer::Main().Mix(mixed.data(), 512, 48000);
    double energy = 0;
    for (float s : mixed)
        energy += double(s) * s;
    // The root mean square of the block. Silence gives 0 and the tone at full level 0.3, so 0.05
    // leaves room for the source being played more quietly.
    EXPECT_GT(std::sqrt(energy / double(mixed.size())), 0.05);
}
