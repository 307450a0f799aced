// The recogniser's rules over a plugin double: which size is used and when it is available, the
// microphone permission flow, the test recording, the timing summary and its log line, reuse and
// replacement of the recogniser, cancellation, and cleaning transcripts.
#include "speech/SherpaStt.h"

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

// Each size's folder is written relative to the data folder and ends in a slash. Install appends
// "engine.json" directly to it, and SizeAndAvailability uses the slash to tell a model folder from
// a single file such as the VAD model.
const std::string Parakeet = "models/sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8/";
const std::string Small = "models/sherpa-onnx-whisper-small/";
const std::string Tiny = "models/sherpa-onnx-whisper-tiny/";
const std::string Vad = "models/silero_vad_v5.onnx";

// Answers the permission check from a script and counts the calls, so a test can tell a refused
// check from one that was never made.
class Permissions : public IPermissions {
  public:
    bool granted = true;
    int grantAfterChecks = -1;  // >= 0: becomes granted after that many checks following a request
    int checks = 0, requests = 0;
    std::string asked;
    bool IsGranted(std::string_view permission) override {
        asked = permission;
        ++checks;
        // The countdown runs only once a request was made. With grantAfterChecks at 5, the next
        // five checks are still refused and the sixth finds 0 and grants. At -1 the guard keeps it
        // from ever granting.
        if (requests > 0 && grantAfterChecks >= 0 && grantAfterChecks-- == 0) granted = true;
        return granted;
    }
    void Request(std::string_view) override { ++requests; }
};

class SherpaSttTest : public ::testing::Test {
  protected:
    // An engine.json in the folder is enough for that size to count as installed; its content is
    // just an empty object.
    void Install(const std::string& dir) { data.Write(dir + "engine.json", "{}"); }
    TempDir data;
    // Must stay declared above the plugin, which is handed the clock while the fixture's members
    // are being built.
    ManualClock clock;
    PluginDouble plugin{clock};
    Permissions permissions;
};

TEST_F(SherpaSttTest, SizeAndAvailability) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        std::optional<std::string> sizeFile;
        std::string size;
        bool available;
    };
    // Without an override the order is parakeet, small, tiny, and parakeet is also the answer when
    // none is there. An override wins even if its model is missing, so " small\n" is trimmed to
    // "small" and is then unavailable beside an installed parakeet. Availability needs both the
    // chosen size's model and the VAD file.
    const Case cases[] = {
        {"nothing installed", {}, std::nullopt, "parakeet", false},
        {"parakeet without the VAD model", {Parakeet}, std::nullopt, "parakeet", false},
        {"parakeet and VAD", {Parakeet, Vad}, std::nullopt, "parakeet", true},
        {"parakeet wins over small", {Small, Parakeet, Vad}, std::nullopt, "parakeet", true},
        {"small before tiny", {Tiny, Small, Vad}, std::nullopt, "small", true},
        {"tiny alone", {Tiny, Vad}, std::nullopt, "tiny", true},
        {"override names a size not installed", {Vad}, "tiny", "tiny", false},
        {"override beats parakeet", {Parakeet, Vad}, " small\n", "small", false},
        {"override with its model", {Parakeet, Small, Vad}, "small", "small", true},
        {"empty override is none", {Parakeet, Vad}, "  \n", "parakeet", true},
    };
    for (const Case& c : cases) {
        // Every row gets its own folder; models left by an earlier row would change which size
        // wins.
        TempDir dir;
        // The casts give both arms of the conditional the type void, whatever Write returns.
        for (const auto& path : c.installed)
            path.ends_with("/") ? (void)dir.Write(path + "engine.json", "{}") : (void)dir.Write(path, "onnx");
        if (c.sizeFile) dir.Write("stt_size.txt", *c.sizeFile);
        SherpaStt stt(dir.Path(), permissions, plugin);
        EXPECT_EQ(stt.Size(), c.size) << c.name;
        EXPECT_EQ(stt.IsAvailable(), c.available) << c.name;
    }
}

// A failed read of the override must not escape from Size; the choice falls back to the installed
// models.
TEST_F(SherpaSttTest, UnreadableOverrideIsIgnored) {
    Install(Parakeet);
    std::filesystem::create_directories(data / "stt_size.txt");  // a folder cannot be read as text
    SherpaStt stt(data.Path(), permissions, plugin);
    EXPECT_EQ(stt.Size(), "parakeet");
}

// The missing model is reported before the microphone permission is looked at and before a
// listener is made, so the learner is not asked for a microphone that could not be used.
TEST_F(SherpaSttTest, ListeningWithoutModelsFails) {
    data.Write("stt_size.txt", "tiny");
    SherpaStt stt(data.Path(), permissions, plugin);
    try {
        engine::RunSync(stt.ListenAsync({}));
        // Reached only if nothing was thrown. Without it the test would pass silently, since the
        // message is checked only inside the catch.
        ADD_FAILURE() << "no error";
    } catch (const engine::FileNotFound& e) {
        EXPECT_STREQ(e.what(), "speech models are not installed on this device");
    }
    EXPECT_EQ(plugin.Listeners, 0);
    EXPECT_EQ(permissions.checks, 0);
}

TEST_F(SherpaSttTest, TestRecordingSkipsThePermissionAndIsListenedTo) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    data.Write("test_input.wav", "RIFF");
    // Permission is refused on purpose: the call can only succeed if the presence of
    // test_input.wav bypasses the check altogether.
    permissions.granted = false;
    // 48000 samples at 16000 a second give the "3.0s speech" of the summary, and the 0.18 s below
    // gives its "180 ms".
    plugin.Listen = [](auto&) { return std::vector<float>(3 * 16000, 0.1f); };
    plugin.TranscribeSeconds = 0.18;
    plugin.Transcript = "[noise] I would like (cough) a cup of  coffee";
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::LogCapture log;
    auto heard = engine::RunSync(stt.ListenAsync({}));

    EXPECT_EQ(heard, "I would like a cup of coffee");
    EXPECT_EQ(permissions.checks, 0);
    EXPECT_EQ(permissions.requests, 0);
    ASSERT_EQ(plugin.ListenedTo.size(), 1u);
    EXPECT_EQ(plugin.ListenedTo[0], (data / "test_input.wav").string());
    EXPECT_EQ(stt.LastInfo, "3.0s speech, decoded in 180 ms (parakeet/en)");
    // The log keeps the raw transcript with its tags and double space, while the caller gets the
    // cleaned text.
    EXPECT_TRUE(
        log.Contains("STT 3.0s speech, decoded in 180 ms (parakeet/en) -> [noise] I would like (cough) a cup "
                     "of  coffee",
                     engine::LogLevel::Info));
    EXPECT_EQ(plugin.SttCreated, std::vector<std::string>{"parakeet:en:4"});
    EXPECT_EQ(plugin.Attached, 1);
    EXPECT_EQ(plugin.Detached, 1);
}

// The recogniser is tied to the size it was made for: it is reused while Size gives the same
// answer and replaced at the next listen after that answer changes.
TEST_F(SherpaSttTest, RecogniserIsKeptWhileTheSizeStays) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::RunSync(stt.ListenAsync({}));
    Install(Small);  // another size arriving does not change Size while parakeet is there
    engine::RunSync(stt.ListenAsync({}));
    EXPECT_EQ(plugin.SttCreated.size(), 1u);
    EXPECT_EQ(plugin.Listeners, 1) << "one listener for the app's lifetime";
    // With no test_input.wav in the data folder, both captures are asked for without a file.
    EXPECT_EQ(plugin.ListenedTo, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));

    // Size looks at the disk again on each call, so removing the folder moves it to small at once.
    // The old recogniser is released once, during the listen that follows, and the listener is not
    // affected.
    std::filesystem::remove_all(data / Parakeet);
    EXPECT_EQ(stt.Size(), "small");
    engine::RunSync(stt.ListenAsync({}));
    EXPECT_EQ(plugin.Releases, 1);
    EXPECT_EQ(plugin.SttCreated, (std::vector<std::string>{"parakeet:en:4", "small:en:4"}));
}

TEST_F(SherpaSttTest, ContextReachesTheRecogniserBeforeItHears) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::LogCapture log;
    engine::RunSync(stt.ListenAsync(SpeechContext{"What is your job?", "job_interview"}, {}));
    engine::RunSync(stt.ListenAsync(SpeechContext{"Where do you work?", ""}, {}));
    plugin.ContextFails = true;
    // A refused context becomes a warning in the log, and the utterance is still transcribed.
    EXPECT_EQ(engine::RunSync(stt.ListenAsync(SpeechContext{"", "cafe"}, {})), "hello there")
        << "a recogniser refusing the context still hears";
    // The first recogniser is made after the first utterance was captured; it then takes the context at once.
    EXPECT_EQ(plugin.Contexts, (std::vector<std::string>{"1:What is your job?\njob interview",
                                                         "1:Where do you work?", "2:cafe"}));
    // The number before each colon matches the captures made by then. The second context arrives
    // before its own capture, hence still 1, and the third likewise has 2. The topic's underscore
    // becomes a space, and an empty question or topic leaves no stray line break.
    EXPECT_TRUE(log.Contains("STT context: context broke", engine::LogLevel::Warning));
}

TEST_F(SherpaSttTest, NothingHeardNeedsNoRecogniser) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    // No samples means an empty answer straight away, without the cost of making a recogniser.
    plugin.Listen = [](auto&) { return std::vector<float>(); };
    SherpaStt stt(data.Path(), permissions, plugin);
    EXPECT_EQ(engine::RunSync(stt.ListenAsync({})), "");
    EXPECT_TRUE(plugin.SttCreated.empty());
    plugin.Listen = [](auto&) { return std::vector<float>(8000, 0.1f); };
    // Here there is sound, so the recogniser does run. Cleaning removes the tag and leaves "a.",
    // whose single letter counts as nothing.
    plugin.Transcript = "[inaudible] a.";
    EXPECT_EQ(engine::RunSync(stt.ListenAsync({})), "") << "one letter is nothing heard";
}

TEST_F(SherpaSttTest, PermissionFlow) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    clock.Tick(0.04);
    struct Case {
        const char* name;
        bool granted;
        int grantAfter;
        bool heard;
        int requests;
    };
    // "already granted" shows that the check comes before any request. In the second case that
    // first check does not touch the countdown, as nothing was requested yet. The dialog is asked
    // for once, however long the polling lasts.
    for (const Case& c :
         {Case{"already granted", true, -1, true, 0}, Case{"granted after the dialog", false, 5, true, 1},
          Case{"never granted", false, -1, false, 1}}) {
        // The counters and the countdown carry over between calls, so each case needs a fresh
        // double and a recogniser built on it.
        Permissions asked;
        asked.granted = c.granted;
        asked.grantAfterChecks = c.grantAfter;
        SherpaStt stt(data.Path(), asked, plugin);
        auto task = stt.ListenAsync({});
        if (c.heard) {
            EXPECT_EQ(engine::RunSync(task), "hello there") << c.name;
        } else {
            try {
                engine::RunSync(task);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const engine::AccessDenied& e) {
                EXPECT_STREQ(e.what(), "microphone permission denied");
            }
            // 200 checks over 20 s is one every 0.1 s on average; fewer would mean that it gave up
            // early or polled too rarely.
            EXPECT_GE(asked.checks, 200) << "polled for 20 s of waits";
        }
        EXPECT_EQ(asked.requests, c.requests) << c.name;
        EXPECT_EQ(asked.asked, "android.permission.RECORD_AUDIO");
    }
}

TEST_F(SherpaSttTest, CancelWhileWaitingForPermission) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    clock.Tick(0.04);
    permissions.granted = false;
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::CancellationSource cancel;
    auto task = stt.ListenAsync(cancel.Token());
    // One frame lets the task get as far as waiting for the permission, so that the cancellation
    // meets the polling loop and not the start.
    engine::Scheduler::Main().RunFrame();
    cancel.Cancel();
    EXPECT_THROW(engine::RunSync(task), engine::OperationCanceled);
    EXPECT_EQ(plugin.Listeners, 0);
}

// Once capture has begun, cancelling means "stop listening now": the samples gathered so far are
// transcribed and returned, not thrown away with an exception.
TEST_F(SherpaSttTest, CancelDuringCaptureStillTranscribesWhatWasHeard) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    std::mutex m;
    std::condition_variable cv;
    bool capturing = false;
    plugin.Listen = [&](auto&) {
        {
            std::lock_guard lock(m);
            capturing = true;
        }
        cv.notify_all();
        // Holds the capture open until the cancellation has been passed on to the plugin. If it
        // never were, this loop would not end.
        while (plugin.Cancels == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::vector<float>(16000, 0.1f);  // what the listener had when it was cancelled
    };
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::CancellationSource cancel;
    auto task = stt.ListenAsync(cancel.Token());
    {
        std::unique_lock lock(m);
        // Waiting for the flag makes sure the cancel lands during capture; any earlier and the
        // task would end as cancelled. The predicate also covers a notification sent before this
        // wait began.
        cv.wait(lock, [&] { return capturing; });
    }
    cancel.Cancel();
    EXPECT_EQ(engine::RunSync(task), "hello there");
    EXPECT_EQ(plugin.Cancels, 1);
}

TEST_F(SherpaSttTest, CancelledBeforeTheWorkerStartsEndsAsCancelled) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    SherpaStt stt(data.Path(), permissions, plugin);
    engine::CancellationSource cancel;
    // The token is already cancelled when the call is made, so the plugin must not be asked to
    // listen at all.
    cancel.Cancel();
    EXPECT_THROW(engine::RunSync(stt.ListenAsync(cancel.Token())), engine::OperationCanceled);
    EXPECT_TRUE(plugin.ListenedTo.empty());
}

TEST_F(SherpaSttTest, PluginErrorsPassAfterDetaching) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    plugin.Listen = [](auto&) -> std::vector<float> { throw std::runtime_error("no microphone: none"); };
    SherpaStt stt(data.Path(), permissions, plugin);
    try {
        engine::RunSync(stt.ListenAsync({}));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no microphone: none");
    }
    // Attaching and detaching stay paired even when the capture throws, and the plugin's own
    // exception reaches the caller with its message unchanged.
    EXPECT_EQ(plugin.Attached, 1);
    EXPECT_EQ(plugin.Detached, 1);
}

TEST_F(SherpaSttTest, LevelAndStopListening) {
    Install(Parakeet);
    data.Write(Vad, "onnx");
    SherpaStt stt(data.Path(), permissions, plugin);
    // The listener is made by the first listen. Until then the level is 0 and stopping does
    // nothing, so the screen may call both at any time.
    EXPECT_EQ(stt.Level(), 0) << "no listener yet";
    stt.StopListening();
    EXPECT_EQ(plugin.Finishes, 0);

    engine::RunSync(stt.ListenAsync({}));
    plugin.LevelValue = 0.7f;
    EXPECT_FLOAT_EQ(stt.Level(), 0.7f);
    stt.StopListening();
    EXPECT_EQ(plugin.Finishes, 1);
    plugin.LevelFails = true;
    // A failing level read gives 0 in place of an exception, even though the last good value was
    // 0.7.
    EXPECT_EQ(stt.Level(), 0);
    stt.StopListening();  // its failure is ignored
    EXPECT_EQ(plugin.Finishes, 2);
}

TEST(SherpaSttClean, Transcripts) {
    struct Case {
        std::optional<std::string> raw;
        std::string clean;
    };
    // A tag goes only if it is closed: "(unfinished note and more" stays whole. Text between two
    // notes goes with them. Runs of spaces, tabs and line breaks become one space. What is left
    // must hold more than one letter, so "I." is emptied but "a b" stays, and letters outside the
    // Latin alphabet count too.
    const Case cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"[music] (laughs) hello   world *sigh*", "hello world"},
        {"I.", ""},
        {"a b", "a b"},
        {"♪ la la la ♪ thank you", "thank you"},
        {"  \n so\tthen  ", "so then"},
        {"(unfinished note and more", "(unfinished note and more"},
        {"[a] [b] (c) *d*", ""},
        {"سلام", "سلام"},
        {"x [y] z", "x z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SherpaStt::Clean(c.raw), c.clean) << c.raw.value_or("<none>");
}

}  // namespace
}  // namespace tutor
