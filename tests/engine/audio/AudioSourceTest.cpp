// Playback on the headless output (the frame clock is the audio clock): play, stop, the end of a clip,
// looping, and the latest-samples read that lip-sync relies on. One check of the SDL output on SDL's
// dummy driver: its clock runs and the mixer converts a clip's rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/scene/Scene.h"

namespace engine {
namespace {

class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioMixer::Main().UseHeadless();
        Time::ResetFrameClock();
    }
    // A ramp: sample i holds i / 1000.
    static std::shared_ptr<AudioClip> Ramp(int samples, int rate) {
        std::vector<float> data(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i)
            data[std::size_t(i)] = float(i % 1000) / 1000.0f;
        return AudioClip::FromSamples("ramp", data, rate);
    }
    Scene scene;
    AudioSource* source = scene.CreateNode("Voice").AddComponent<AudioSource>();
};

TEST_F(AudioSourceTest, PlaysForTheClipsLengthOnTheFrameClock) {
    EXPECT_FALSE(source->IsPlaying());
    source->Play();  // no clip: nothing
    EXPECT_FALSE(source->IsPlaying());
    source->Clip = Ramp(1000, 1000);  // one second
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    Time::AdvanceFrame(0.5);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->PlaybackTime(), 0.5, 1e-9);
    Time::AdvanceFrame(0.5);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    Time::AdvanceFrame(0.1);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, OutputDataIsTheLatestSamplesOldestFirst) {
    source->Clip = Ramp(1000, 1000);
    source->Volume = 0.5f;
    std::vector<float> out(256, -1);
    source->Play();
    source->GetOutputData(out, 0);
    EXPECT_EQ(out, std::vector<float>(256, 0));  // nothing played yet
    Time::AdvanceFrame(0.1);                     // 100 samples out
    source->GetOutputData(out, 0);
    EXPECT_EQ(out[155], 0);
    EXPECT_FLOAT_EQ(out[156], 0.0f);
    EXPECT_FLOAT_EQ(out[157], 0.5f * 0.001f);
    EXPECT_FLOAT_EQ(out[255], 0.5f * 0.099f);
    Time::AdvanceFrame(0.5);
    source->GetOutputData(out, 0);
    EXPECT_FLOAT_EQ(out[255], 0.5f * 0.599f);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.344f);
    source->Stop();
    source->GetOutputData(out, 0);
    EXPECT_EQ(out, std::vector<float>(256, 0));
}

TEST_F(AudioSourceTest, LoopingWrapsAndNeverEnds) {
    source->Clip = Ramp(100, 1000);
    source->Loop = true;
    source->Play();
    Time::AdvanceFrame(0.25);  // 250 samples: 2.5 loops
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->PlaybackTime(), 0.05, 1e-9);
    std::vector<float> out(4);
    source->GetOutputData(out, 0);
    EXPECT_FLOAT_EQ(out[3], 0.049f);
}

TEST(SdlAudioOutputTest, DummyDeviceClockRunsAndClipsMixAtTheirOwnRate) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioMixer& mixer = AudioMixer::Main();
    ASSERT_TRUE(mixer.OpenDevice());
    EXPECT_STREQ(mixer.Output().Name(), "sdl");
    double start = mixer.Clock();
    for (int i = 0; i < 200 && mixer.Clock() - start < 0.05; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(mixer.Clock(), start);
    mixer.UseHeadless();

    // The mix itself, driven by hand: a constant 16 kHz clip comes out at the device rate, on both
    // channels, at the source's volume.
    Scene scene;
    auto* source = scene.CreateNode("Voice").AddComponent<AudioSource>();
    std::vector<float> ones(16000, 0.8f);
    source->Clip = AudioClip::FromSamples("c", ones, 16000);
    source->Volume = 0.5f;
    source->Play();
    std::vector<float> out(2 * 4800);
    mixer.Mix(out.data(), 4800, 48000);
    EXPECT_NEAR(out[2 * 2400], 0.4f, 0.01f);
    EXPECT_NEAR(out[2 * 2400 + 1], 0.4f, 0.01f);
}

}  // namespace
}  // namespace engine
