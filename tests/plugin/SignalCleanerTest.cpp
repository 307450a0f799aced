// The capture path's cleaning: steady noise is suppressed, rumble below the high-pass is removed, a
// tone in the speech band passes, frames are held back only up to one, and the settings' JSON.
#include "plugin/SignalCleaner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include <nlohmann/json.hpp>

namespace tutor::plugin {
namespace {

constexpr int Rate = 16000;

// Mean power in decibels. The max keeps an empty span from dividing by zero, and 1e-20 keeps the
// logarithm finite, so digital silence reads as -200.
double Db(std::span<const float> s) {
    double e = 0;
    for (float x : s)
        e += double(x) * x;
    return 10 * std::log10(e / std::max<std::size_t>(1, s.size()) + 1e-20);
}

std::vector<float> Tone(double hz, double seconds, float amplitude) {
    std::vector<float> s(static_cast<std::size_t>(seconds * Rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / Rate));
    return s;
}

TEST(SignalCleaner, SteadyNoiseIsSuppressed) {
    // The fixed seed gives the same noise on each run, so the result does not vary with chance.
    std::mt19937 random(7);
    std::normal_distribution<float> white(0, 0.01f);
    std::vector<float> noise(3 * Rate);
    for (auto& n : noise)
        n = white(random);
    CleanerSettings denoise;
    denoise.Denoise = true;
    SignalCleaner cleaner(denoise, Rate);
    auto out = cleaner.Process(noise);
    // 48000 samples are exactly 150 frames of 320, so nothing is held back and Flush is not
    // needed.
    ASSERT_EQ(out.size(), noise.size());
    // Once the suppressor has learnt the noise (the last second), it is well below the input.
    auto last = std::span<const float>(out).last(Rate);
    EXPECT_LT(Db(last), Db(std::span<const float>(noise).last(Rate)) - 6);
}

TEST(SignalCleaner, HighPassRemovesRumbleAndKeepsSpeechBand) {
    CleanerSettings onlyFilter;
    onlyFilter.Denoise = false;
    // loss is a ceiling when keep is set and a floor otherwise: 1000 Hz may change by less than
    // 0.5 dB, 20 Hz must drop by more than 12 dB.
    for (auto [hz, loss, keep] : {std::tuple{20.0, 12.0, false}, std::tuple{1000.0, 0.5, true}}) {
        // A new cleaner for each tone, so no filter state carries over from the one before.
        SignalCleaner cleaner(onlyFilter, Rate);
        auto in = Tone(hz, 1.0, 0.3f);
        auto out = cleaner.Process(in);
        // Only the second half is compared, which leaves out the filter's settling at the start.
        const double drop =
            Db(std::span<const float>(in).last(Rate / 2)) - Db(std::span<const float>(out).last(Rate / 2));
        if (keep)
            EXPECT_LT(std::fabs(drop), loss) << hz;
        else
            EXPECT_GT(drop, loss) << hz;
    }
}

// A frame is 320 samples, 20 ms at this rate. 319 samples give nothing and one more releases all
// 320. The next 100 wait until Flush hands them out unfilled, and a second Flush finds nothing
// left.
TEST(SignalCleaner, HoldsBackLessThanAFrame) {
    SignalCleaner cleaner({}, Rate);
    EXPECT_TRUE(cleaner.Process(std::vector<float>(319, 0.1f)).empty());
    EXPECT_EQ(cleaner.Process(std::vector<float>(1, 0.1f)).size(), 320u);
    EXPECT_EQ(cleaner.Process(std::vector<float>(100, 0.1f)).size(), 0u);
    EXPECT_EQ(cleaner.Flush().size(), 100u);
    EXPECT_TRUE(cleaner.Flush().empty());
}

TEST(SignalCleaner, SettingsFromJson) {
    auto s =
        CleanerSettings::FromJson(nlohmann::json{{"denoise", false}, {"high_pass_hz", 0}, {"agc", "yes"}});
    EXPECT_FALSE(s.Denoise);
    EXPECT_EQ(s.HighPassHz, 0);
    EXPECT_EQ(s.Agc, CleanerSettings{}.Agc) << "a field of the wrong type keeps its default";
    nlohmann::json json;
    s.AddTo(json);
    EXPECT_EQ(CleanerSettings::FromJson(json).Denoise, false);
}

}  // namespace
}  // namespace tutor::plugin
