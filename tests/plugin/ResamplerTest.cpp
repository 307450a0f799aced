// Rate conversion keeps a tone's frequency and loudness and removes what the new rate cannot hold.
#include "plugin/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tutor::plugin {
namespace {

std::vector<float> Tone(double hz, int rate, double seconds) {
    std::vector<float> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

// Amplitude of frequency hz in the middle half of the signal (a single-bin DFT).
double AmplitudeAt(const std::vector<float>& s, double hz, int rate) {
    double re = 0, im = 0;
    const std::size_t from = s.size() / 4, to = 3 * s.size() / 4;
    for (std::size_t i = from; i < to; ++i) {
        re += s[i] * std::cos(2 * std::numbers::pi * hz * i / rate);
        im += s[i] * std::sin(2 * std::numbers::pi * hz * i / rate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

TEST(Resampler, ConvertsCommonRatesToSixteenKilohertz) {
    for (int rate : {8000, 22050, 44100, 48000}) {
        auto out = Resampler::Convert(Tone(1000, rate, 1.0), rate, 16000);
        EXPECT_NEAR(static_cast<double>(out.size()), 16000, 1) << rate;
        EXPECT_NEAR(AmplitudeAt(out, 1000, 16000), 0.5, 0.02) << rate;
    }
}

TEST(Resampler, DropsFrequenciesAboveTheNewNyquist) {
    // 11 kHz at 48 kHz would fold to 5 kHz at 16 kHz without the filter.
    auto out = Resampler::Convert(Tone(11000, 48000, 1.0), 48000, 16000);
    EXPECT_LT(AmplitudeAt(out, 5000, 16000), 0.01);
}

TEST(Resampler, SameRateIsACopyAndBadRatesThrow) {
    std::vector<float> in = {0.1f, 0.2f};
    EXPECT_EQ(Resampler::Convert(in, 16000, 16000), in);
    EXPECT_THROW(Resampler::Convert(in, 0, 16000), std::invalid_argument);
}

}  // namespace
}  // namespace tutor::plugin
