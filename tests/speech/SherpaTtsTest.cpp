// The synthesiser's rules over a plugin double: the stored voice and its one-time reset, which voice
// speaks (fallback to Piper, the male Piper, Persian), speakers and speed, the gate, cancellation, and
// the speed check's sequences with the times the double reports.
#include "speech/SherpaTts.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "tests/speech/PluginDouble.h"
#include "tests/support/TempDir.h"

namespace tutor {
namespace {

using testing::ManualClock;
using testing::PluginDouble;
using velunora::testing::TempDir;

// Folder names below "models/". Tests use them to install a voice and to check which folder the
// plugin was asked for.
const std::string KittenDir = "kitten-nano-en-v0_8-int8";
const std::string AmyDir = "vits-piper-en_US-amy-medium-int8";
const std::string JoeDir = "vits-piper-en_US-joe-medium-int8";
const std::string KokoroDir = "kokoro-multi-lang-v1_1";
// Used only as an expected value; no test here installs it.
const std::string PersianDir = "vits-piper-fa-haaniye_low";

class SherpaTtsTest : public ::testing::Test {
  protected:
    void Install(const std::string& dir) { data.Write("models/" + dir + "/engine.json", "{}"); }
    // One sentence with the double answering `audio` seconds of samples made in `compute` seconds.
    std::shared_ptr<engine::AudioClip> Say(SherpaTts& tts, double audio, double compute,
                                           std::optional<VoiceProfile> voice = std::nullopt,
                                           std::string text = "Shall we practise ordering food today?") {
        // These two values decide the measured speed, compute divided by audio: 2.0 s of sound
        // made in 1.0 s is x0.50 real time. They stay set on the double after the call.
        plugin.AudioSeconds = audio;
        plugin.GenerateSeconds = compute;
        // Waits for the whole synthesis, so a test can read AutoVoice and AutoNote straight
        // afterwards.
        return engine::RunSync(tts.SynthesizeAsync(std::move(text), std::move(voice), {}));
    }

    TempDir data;
    // Its path is built from the data folder, so it must stay declared below it.
    engine::SettingsStore settings{data / "settings.db"};
    ManualClock clock;
    PluginDouble plugin{clock};
};

TEST_F(SherpaTtsTest, InitialVoiceAndTheOneTimeReset) {
    struct Case {
        const char* name;
        std::optional<int> version;
        std::optional<std::string> stored;
        std::string voice;
        bool autoVoice;
    };
    // A missing version or one below 2 drops the stored voice and reopens the choice with kitten.
    // At version 2 a stored voice is a finished decision and turns AutoVoice off; without one the
    // speed check is still to come.
    const Case cases[] = {
        {"fresh install", std::nullopt, std::nullopt, "kitten", true},
        {"voice from an older version is forgotten", std::nullopt, "piper", "kitten", true},
        {"version 1 is older too", 1, "kokoro", "kitten", true},
        {"current decision is kept", 2, "piper", "piper", false},
        {"current version without a choice", 2, std::nullopt, "kitten", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            // The inner scope ends this store before the next one opens the same file, so the
            // synthesiser sees just what was saved.
            engine::SettingsStore store(dir / "settings.db");
            if (c.version) store.SetInt("tts_check_ver", *c.version);
            if (c.stored) store.SetText("tts_voice", *c.stored);
            store.Save();
        }
        engine::SettingsStore store(dir / "settings.db");
        SherpaTts tts(dir.Path(), store, plugin);
        EXPECT_EQ(tts.EnglishVoice, c.voice) << c.name;
        EXPECT_EQ(tts.AutoVoice, c.autoVoice) << c.name;
        EXPECT_EQ(tts.AutoNote, "") << c.name;
        engine::SettingsStore reread(dir / "settings.db");  // the reset was saved
        EXPECT_EQ(reread.GetInt("tts_check_ver"), 2) << c.name;
        // The default voice is not written down. A stored "kitten" would look like a decision at
        // the next start, and the speed check would not run.
        EXPECT_EQ(reread.Has("tts_voice"), !c.autoVoice) << c.name;
    }
}

TEST_F(SherpaTtsTest, WhichVoiceSpeaks) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::string english;
        bool male;
        std::string text;
        std::string dir;
        std::string logged;
    };
    // A missing kitten falls back to piper, but piper itself is passed on without a check, so a
    // missing folder is the plugin's to report. Male matters for piper alone, and only if the male
    // folder is there. Persian text goes to the Persian folder while the log still names the
    // chosen English voice.
    const Case cases[] = {
        {"kitten installed",
         {KittenDir, AmyDir},
         "kitten",
         false,
         "Hello.",
         KittenDir,
         "TTS voice kitten speaker 0"},
        {"kitten missing: piper", {AmyDir}, "kitten", false, "Hello.", AmyDir, "TTS voice piper"},
        {"male piper", {AmyDir, JoeDir}, "piper", true, "Hello.", JoeDir, "TTS voice piper-male"},
        {"male piper not installed", {AmyDir}, "piper", true, "Hello.", AmyDir, "TTS voice piper"},
        {"male with kitten stays kitten",
         {KittenDir, JoeDir},
         "kitten",
         true,
         "Hello.",
         KittenDir,
         "TTS voice kitten speaker 0"},
        {"kokoro", {KokoroDir, AmyDir}, "kokoro", false, "Hello.", KokoroDir, "TTS voice kokoro"},
        {"Persian text, voice not even checked",
         {KittenDir},
         "kitten",
         false,
         "سلام، خوبی؟",
         PersianDir,
         "TTS voice kitten"},
        {"nothing installed: the plugin is asked anyway",
         {},
         "piper",
         false,
         "Hello.",
         AmyDir,
         "TTS voice piper"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& d : c.installed)
            dir.Write("models/" + d + "/engine.json", "{}");
        engine::SettingsStore store(dir / "settings.db");
        SherpaTts tts(dir.Path(), store, plugin);
        // Set directly after construction, so the row's voice applies whatever the settings hold
        // and the speed check's state is untouched.
        tts.EnglishVoice = c.english;
        // The double is shared by all rows; without clearing, the count of one call below would
        // fail from the second row on.
        plugin.TtsCalls.clear();
        // Starts after the constructor, so the first captured line is the first one written by the
        // synthesis.
        engine::LogCapture log;
        engine::RunSync(tts.SynthesizeAsync(c.text, VoiceProfile{.Male = c.male}, {}));
        ASSERT_EQ(plugin.TtsCalls.size(), 1u) << c.name;
        EXPECT_EQ(plugin.TtsCalls[0].Dir, c.dir) << c.name;
        ASSERT_FALSE(log.Lines().empty()) << c.name;
        EXPECT_EQ(log.Lines()[0].text, c.logged) << c.name;
    }
}

TEST_F(SherpaTtsTest, SpeakerAndSpeed) {
    Install(KittenDir);
    Install(KokoroDir);
    SherpaTts tts(data.Path(), settings, plugin);
    struct Case {
        std::string voiceKey;
        std::optional<VoiceProfile> voice;
        int speaker;
        float speed;
    };
    // A negative speaker becomes 0, and kokoro gets speaker 0 even when the profile asks for 3.
    // The speed is passed on for both voices, and no profile at all means speaker 0 at speed 1.0.
    const Case cases[] = {
        {"kitten", VoiceProfile{.Speed = 1.5f, .Speaker = 3}, 3, 1.5f},
        {"kitten", VoiceProfile{.Speaker = -1}, 0, 1.0f},
        {"kitten", std::nullopt, 0, 1.0f},
        {"kokoro", VoiceProfile{.Speed = 0.8f, .Speaker = 3}, 0, 0.8f},
    };
    for (const Case& c : cases) {
        tts.EnglishVoice = c.voiceKey;
        plugin.TtsCalls.clear();
        auto clip = engine::RunSync(tts.SynthesizeAsync("Hello there.", c.voice, {}));
        ASSERT_EQ(plugin.TtsCalls.size(), 1u);
        EXPECT_EQ(plugin.TtsCalls[0].Speaker, c.speaker) << c.voiceKey;
        EXPECT_FLOAT_EQ(plugin.TtsCalls[0].Speed, c.speed) << c.voiceKey;
        EXPECT_EQ(clip->Name(), "tts");
        EXPECT_EQ(clip->Frequency(), plugin.Rate) << "the plugin's own rate, not resampled";
        // Say is not used here, so this is the double's own default length of 2 s.
        EXPECT_EQ(clip->Samples(), static_cast<int>(2.0 * plugin.Rate));
    }
    // Three sentences by kitten and one by kokoro make two plugin voices, in order of first use.
    EXPECT_EQ(plugin.TtsCreated, (std::vector<std::string>{"kitten:" + KittenDir, "kokoro:" + KokoroDir}))
        << "one plugin voice per kind and directory, kept";
    EXPECT_EQ(plugin.Attached, plugin.Detached);
}

TEST_F(SherpaTtsTest, Availability) {
    Install(AmyDir);
    SherpaTts tts(data.Path(), settings, plugin);
    EXPECT_TRUE(tts.IsAvailable("piper"));
    EXPECT_FALSE(tts.IsAvailable("kitten"));
    // An installed piper does not make this name available, and an unknown name gives false, not
    // an error.
    EXPECT_FALSE(tts.IsAvailable("piper-female"));
    // A single Persian word in an English sentence is enough, and so are Persian digits alone. The
    // "Ü" below shows that merely being outside ASCII is not.
    EXPECT_TRUE(SherpaTts::IsPersian("I said سلام"));
    EXPECT_TRUE(SherpaTts::IsPersian("۱۲۳"));
    EXPECT_FALSE(SherpaTts::IsPersian("Hello, Ünal!"));
}

TEST_F(SherpaTtsTest, SpeedCheckKeepsAFastVoice) {
    Install(KittenDir);
    Install(AmyDir);
    SherpaTts tts(data.Path(), settings, plugin);
    engine::LogCapture log;
    Say(tts, 2.0, 5.0);  // the first counted sentence is never judged, however slow
    EXPECT_TRUE(tts.AutoVoice);
    // The second counted sentence is the first to be judged. At 1.0 / 2.0 = 0.50 it is fast, and
    // one fast sentence settles the matter.
    Say(tts, 2.0, 1.0);
    EXPECT_FALSE(tts.AutoVoice);
    EXPECT_EQ(tts.EnglishVoice, "kitten");
    EXPECT_EQ(tts.AutoNote, "'kitten' runs at x0.50 real time");
    // Read through a second store on the same file, which shows that the decision was saved at
    // once and not just held in memory.
    EXPECT_EQ(engine::SettingsStore(data / "settings.db").GetText("tts_voice"), "kitten");
    EXPECT_TRUE(
        log.Contains("TTS speed: x0.50 real time (kitten-nano-en-v0_8-int8)", engine::LogLevel::Info));
    EXPECT_TRUE(log.Contains("TTS speed check: 'kitten' runs at x0.50 real time", engine::LogLevel::Info));

    engine::LogCapture later;
    // At x2.00 this would count as slow, but a settled check neither judges nor logs any more.
    Say(tts, 2.0, 4.0);
    EXPECT_EQ(tts.EnglishVoice, "kitten") << "decided once";
    EXPECT_FALSE(later.Contains("TTS speed", engine::LogLevel::Info));
}

TEST_F(SherpaTtsTest, SpeedCheckSequences) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> sentences;  // (audio s, compute s)
        bool pending;
        std::string voice;
        std::string note;
    };
    // The first counted sentence is skipped. In the first row 1.8 / 2 = 0.90 is slow, 2.4 / 2 =
    // 1.20 is slow again and causes the switch; the note gives the last ratio, not the mean. The
    // limit of 0.75 itself passes. Sentences under a second, tested up to 0.99, do not even use up
    // the skipped place: in the fourth row that is (2, 0.1), and 1.0 / 2 decides.
    const Case cases[] = {
        {"two slow in a row switch to piper",
         {{2, 0.1}, {2, 1.8}, {2, 2.4}},
         false,
         "piper",
         "This phone is slow for 'kitten-nano-en-v0_8-int8' (x1.2 real time), switched to piper"},
        {"one slow sentence is not enough", {{2, 0.1}, {2, 1.8}}, true, "kitten", ""},
        {"slow then fast keeps kitten",
         {{2, 0.1}, {2, 1.8}, {1.5, 0.6}},
         false,
         "kitten",
         "'kitten' runs at x0.40 real time"},
        {"short sentences never count",
         {{0.9, 5}, {0.5, 5}, {2, 0.1}, {0.99, 5}, {2, 1.0}},
         false,
         "kitten",
         "'kitten' runs at x0.50 real time"},
        {"exactly the limit is fast enough",
         {{2, 0.1}, {2, 1.5}},
         false,
         "kitten",
         "'kitten' runs at x0.75 real time"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("models/" + KittenDir + "/engine.json", "{}");
        dir.Write("models/" + AmyDir + "/engine.json", "{}");
        // A decision is saved and made once, so each row needs settings of its own.
        engine::SettingsStore store(dir / "settings.db");
        SherpaTts tts(dir.Path(), store, plugin);
        for (auto [audio, compute] : c.sentences)
            Say(tts, audio, compute);
        EXPECT_EQ(tts.AutoVoice, c.pending) << c.name;
        EXPECT_EQ(tts.EnglishVoice, c.voice) << c.name;
        EXPECT_EQ(tts.AutoNote, c.note) << c.name;
        // The fallback text tells "nothing stored" apart from a stored voice: a pending check must
        // leave the key unset.
        EXPECT_EQ(store.GetText("tts_voice", "(none)"), c.pending ? "(none)" : c.voice) << c.name;
    }
}

TEST_F(SherpaTtsTest, SpeedCheckIgnoresOtherVoices) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        bool male;
        std::string text;
    };
    // In each row another voice than the chosen one does the speaking, so its time says nothing
    // about the chosen voice and must not settle the check.
    const Case cases[] = {
        {"kitten chosen but missing: piper speaks", {AmyDir}, false, "Shall we start?"},
        {"male variant", {AmyDir, JoeDir}, true, "Shall we start?"},
        {"Persian sentence", {KittenDir}, false, "بیا شروع کنیم."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& d : c.installed)
            dir.Write("models/" + d + "/engine.json", "{}");
        engine::SettingsStore store(dir / "settings.db");
        SherpaTts tts(dir.Path(), store, plugin);
        // The male variant belongs to piper; with kitten chosen the flag would have no effect and
        // kitten's folder would be used.
        if (c.male) tts.EnglishVoice = "piper";
        // One quick sentence for the skipped place, then three at 3.0 / 2.0 = x1.50. Two of those
        // in a row would force a decision if they were counted.
        for (int i = 0; i < 4; ++i)
            Say(tts, 2.0, i == 0 ? 0.1 : 3.0, VoiceProfile{.Male = c.male}, c.text);
        EXPECT_TRUE(tts.AutoVoice) << c.name;
        EXPECT_FALSE(store.Has("tts_voice")) << c.name;
    }
}

TEST_F(SherpaTtsTest, OneSynthesisAtATime) {
    Install(KittenDir);
    SherpaTts tts(data.Path(), settings, plugin);
    // Keeps each synthesis busy for a while, so that calls running side by side would overlap and
    // raise MostAtOnce above 1.
    plugin.DuringGenerate = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    std::vector<engine::Task<std::shared_ptr<engine::AudioClip>>> tasks;
    // All three are started before any is waited for; waiting in this loop would run them one by
    // one even without a gate.
    for (int i = 0; i < 3; ++i)
        tasks.push_back(tts.SynthesizeAsync("Sentence " + std::to_string(i), std::nullopt, {}));
    for (auto& task : tasks)
        EXPECT_EQ(engine::RunSync(task)->Samples(), static_cast<int>(2.0 * plugin.Rate));
    EXPECT_EQ(plugin.MostAtOnce, 1);
    ASSERT_EQ(plugin.TtsCalls.size(), 3u);
    EXPECT_EQ(plugin.TtsCalls[0].Text, "Sentence 0") << "in the order asked";
    EXPECT_EQ(plugin.TtsCalls[2].Text, "Sentence 2");
}

TEST_F(SherpaTtsTest, CancellationAndFailuresReleaseTheGate) {
    Install(KittenDir);
    SherpaTts tts(data.Path(), settings, plugin);
    engine::CancellationSource during;
    // Cancels from inside the plugin call, when the samples are already being made. The token must
    // therefore be looked at again after generation.
    plugin.DuringGenerate = [&] { during.Cancel(); };
    EXPECT_THROW(engine::RunSync(tts.SynthesizeAsync("Dropped.", std::nullopt, during.Token())),
                 engine::OperationCanceled)
        << "generated samples are dropped after a cancellation";
    plugin.DuringGenerate = nullptr;

    engine::CancellationSource before;
    before.Cancel();
    plugin.TtsCalls.clear();
    EXPECT_THROW(engine::RunSync(tts.SynthesizeAsync("Never.", std::nullopt, before.Token())),
                 engine::OperationCanceled);
    // A token cancelled beforehand ends the call without reaching the plugin.
    EXPECT_TRUE(plugin.TtsCalls.empty());

    plugin.AudioSeconds = 0;
    EXPECT_THROW(engine::RunSync(tts.SynthesizeAsync("Empty.", std::nullopt, {})), std::invalid_argument)
        << "an empty result cannot become a clip";
    plugin.AudioSeconds = 1;
    // The three failures above each left by a different path: after generation, before it, and
    // while making the clip. Had one kept the gate, this call would wait for ever.
    EXPECT_EQ(engine::RunSync(tts.SynthesizeAsync("Works.", std::nullopt, {}))->Samples(), plugin.Rate)
        << "the gate is free again";
}

// A missing kitten falls back to piper, but a name that is no known voice does not: it throws
// before the plugin is called.
TEST_F(SherpaTtsTest, UnknownStoredVoiceFails) {
    SherpaTts tts(data.Path(), settings, plugin);
    tts.EnglishVoice = "festival";
    EXPECT_THROW(engine::RunSync(tts.SynthesizeAsync("Hello.", std::nullopt, {})), std::runtime_error);
    EXPECT_TRUE(plugin.TtsCalls.empty());
}

}  // namespace
}  // namespace tutor
