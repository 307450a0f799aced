// The listener over test recordings (trimmed by the voice-activity rule, any rate and channel count),
// its cancel and finish, and the clear failure when the machine has no microphone.
#include "plugin/Listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "plugin/TtsEngine.h"
#include "plugin/WavFile.h"
#include "tests/plugin/EngineFixtures.h"

namespace tutor::plugin {
namespace {

using velunora::testing::TempDir;

class ListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::AddVad(models);
        models.Write(
            "voice/engine.json",
            R"({"engine": "flite", "kind": "piper", "sample_rate": 16000, "speakers": [{"voice": "slt"}]})");
        TtsEngine tts(models.Path().string(), "piper", "voice", 1);
        speech = tts.generate("Could you tell me the way to the station?", 0, 1.0f);
    }

    // silence + speech + silence written at the given rate.
    std::string Recording(double silenceSeconds, int rate = 16000) {
        std::vector<float> padded(static_cast<std::size_t>(silenceSeconds * 16000), 0.0f);
        padded.insert(padded.end(), speech.begin(), speech.end());
        padded.resize(padded.size() + static_cast<std::size_t>(silenceSeconds * 16000), 0.0f);
        std::vector<float> atRate;
        for (std::size_t i = 0; i < padded.size() * rate / 16000; ++i)
            atRate.push_back(padded[i * 16000 / rate]);
        auto path = models / ("rec-" + std::to_string(rate) + ".wav");
        WavFile::Write(path, atRate, rate);
        return path.string();
    }

    TempDir models;
    std::vector<float> speech;
};

TEST_F(ListenerTest, RecordingIsTrimmedToTheUtterance) {
    Listener listener(models.Path().string(), 1);
    for (int rate : {16000, 22050, 44100}) {
        auto heard = listener.listen(6, Recording(1.5, rate));
        // The speech, with at most the pre-roll before and the tail after it.
        EXPECT_GT(heard.size(), speech.size() * 0.9) << rate;
        EXPECT_LT(heard.size(), speech.size() + 16000 * 0.65) << rate;
    }
    EXPECT_FLOAT_EQ(listener.getLevel(), 0) << "no level while not listening";
}

TEST_F(ListenerTest, SilentRecordingIsNothingHeard) {
    Listener listener(models.Path().string(), 1);
    auto path = models / "silence.wav";
    WavFile::Write(path, std::vector<float>(32000, 0.0f), 16000);
    EXPECT_TRUE(listener.listen(6, path.string()).empty());
}

TEST_F(ListenerTest, CancelBeforeListenIsHonouredOnce) {
    Listener listener(models.Path().string(), 1);
    auto path = Recording(0.5);
    listener.cancel();  // raced ahead of the listen it was meant for
    EXPECT_TRUE(listener.listen(6, path).empty());
    EXPECT_FALSE(listener.listen(6, path).empty()) << "the next utterance is not cancelled";
    listener.finish();  // a stray finish does not cut the next utterance short
    EXPECT_GT(listener.listen(6, path).size(), speech.size() * 0.9);
}

TEST_F(ListenerTest, MissingVadSettingsAndBadRecordingsFail) {
    TempDir empty;
    EXPECT_THROW(Listener(empty.Path().string(), 1), std::runtime_error);
    Listener listener(models.Path().string(), 1);
    EXPECT_THROW(listener.listen(6, (models / "none.wav").string()), std::runtime_error);
}

// SDL's dummy driver captures silence in real time: enough to drive the live loop.
TEST_F(ListenerTest, LiveCaptureStopsOnCancelAndFinish) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Listener listener(models.Path().string(), 1);
    struct Case {
        const char* name;
        bool finish;
    };
    for (const Case& c : {Case{"cancel", false}, Case{"finish", true}}) {
        std::vector<float> heard;
        std::thread worker([&] { heard = listener.listen(6, std::nullopt); });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto asked = std::chrono::steady_clock::now();
        c.finish ? listener.finish() : listener.cancel();
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << c.name;
        if (c.finish)
            EXPECT_GT(heard.size(), 1000u) << "finish without speech returns what was captured";
        else
            EXPECT_TRUE(heard.empty()) << c.name;
    }
}

// SDL's audio starts once per process, so this runs in a fresh child process without a driver.
TEST_F(ListenerTest, NoMicrophoneIsAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string modelsDir = models.Path().string();
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            Listener listener(modelsDir, 1);
            try {
                listener.listen(6, std::nullopt);
            } catch (const std::runtime_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::exit(0);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "no microphone");
}

}  // namespace
}  // namespace tutor::plugin
