// A voice turn with the real engines: a Flite recording placed as the test input is heard by PocketSphinx,
// the built-in tutor of a real velunora-server answers, and every sentence is spoken by Flite on the
// avatar's voice source in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/TutorApp.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "plugin/WavFile.h"
#include "speech/BabbleTts.h"
#include "speech/FallbackTts.h"
#include "tests/conversation/TurnFixture.h"
#include "tests/support/ServerProcess.h"
#include "tools/make-speech-packs/SpeechPacks.h"

using namespace tutor;
using namespace tutor::testing;
using velunora::testing::ServerProcess;
using velunora::testing::TempDir;
using velunora::tools::PackSources;
using velunora::tools::SpeechPacks;

TEST(RealVoiceTurn, RecordingIsHeardAnsweredAndSpokenInOrder) {
    TempDir data;
    auto sources = PackSources::Debian();
    sources.VadModel = data.Write("silero_vad_v5.onnx", "the desktop detects speech by energy");
    for (const char* id : {"vad", "stt-parakeet", "tts-piper"})
        SpeechPacks::LayOut(SpeechPacks::Find(sources, id), data / "models");
    engine::SettingsStore settings(data / "settings.db");
    settings.SetText("tts_voice", "piper");
    GrantAll permissions;
    SherpaTts sherpa(data.Path(), settings);
    sherpa.EnglishVoice = "piper";
    BabbleTts babble;
    FallbackTts tts(sherpa, babble);
    SherpaStt stt(data.Path(), permissions);

    // The learner's sentence, spoken by Flite, as the recording the recogniser hears.
    auto said =
        engine::RunSync(sherpa.SynthesizeAsync("I would like a cup of coffee, please.", std::nullopt, {}));
    plugin::WavFile::Write(data / "test_input.wav", said->Data(), said->Frequency());

    ServerProcess backend(std::filesystem::path(VELUNORA_BINARY_DIR) / "bin" / "velunora-server",
                          {"--dev", "--data", (data / "server").string(), "--sms-spool",
                           (data / "sms").string(), "--reply-delay-ms", "0"});
    ApiClient api(backend.Url(), engine::SecureStore(data.Path(), engine::SecureStore::Backend::FileOnly));
    auto otp = engine::RunSync(api.RequestOtp("09123334455"));
    engine::RunSync(api.VerifyOtp("09123334455", otp.dev_code));

    engine::AudioMixer::Main().UseHeadless();
    engine::Scene scene;
    auto* avatar = scene.CreateNode("Avatar").AddComponent<SimpleFaceAvatar>();
    // The conversation screen needs a UI: a windowless host gives it one.
    engine::TestHost host;
    TutorApp app(host);
    app.BuildCanvas();
    app.Orchestrator().SetAvatar(avatar);
    app.UseEngines(api, &stt, &tts);
    app.SetBalance(80);

    std::vector<std::string> played;
    app.Orchestrator().Message.Subscribe([&](const std::string& role, const std::string& text) {
        if (role == "assistant") played.push_back(text);
    });
    // Every clip that the voice source actually plays, in the order it plays them.
    std::vector<std::shared_ptr<engine::AudioClip>> clips;
    auto watch = engine::Scheduler::Main().AddFrameHook([&] {
        const engine::AudioSource* voice = avatar->Voice();
        if (voice->IsPlaying() && (clips.empty() || clips.back() != voice->Clip))
            clips.push_back(voice->Clip);
    });
    engine::LogCapture log;
    app.StartChat("cafe", false);
    app.StartVoiceTurn();
    ASSERT_TRUE(PumpUntil(
        [&] {
            scene.Update();
            return !app.TurnBusy();
        },
        120));

    ASSERT_GE(app.Orchestrator().History().size(), 2u) << "nothing heard";
    const std::string heard = app.Orchestrator().History()[0].content;
    int words = 0;
    for (const char* w : {"would", "like", "cup", "of", "coffee", "please"})
        words += heard.find(w) != std::string::npos;
    EXPECT_GE(words, 4) << heard;
    engine::Scheduler::Main().RemoveFrameHook(watch);
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(clips.size(), played.size());
    for (const auto& clip : clips)
        EXPECT_GT(clip->Length(), 0.3);
    std::string joined;
    for (const auto& s : played)
        joined += (joined.empty() ? "" : " ") + s;
    EXPECT_EQ(app.Orchestrator().History()[1].content, joined);
    EXPECT_FALSE(log.Contains("TTS fallback")) << "a sentence fell back to the murmur voice";
    EXPECT_EQ(app.Conversation().State(), ConvState::Idle);
}
