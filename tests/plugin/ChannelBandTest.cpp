// The channel measure: speech-like bursts with their hiss above 4 kHz read as wideband, the same bursts
// held below 3.4 kHz under a room's noise read as narrowband, and recordings too short or silent to tell
// are taken as wideband.
#include "plugin/ChannelBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tutor::plugin {
namespace {

constexpr int Rate = 16000;

// Two seconds: 0.2 s bursts every 0.4 s. A burst is white noise (all bands) or a sum of tones from
// 200 Hz to 3.2 kHz (a telephone band); under it, white noise at floorLevel everywhere.
std::vector<float> Bursts(bool fullBand, float floorLevel) {
    std::mt19937 random(3);
    std::normal_distribution<float> white(0, 1);
    std::vector<float> samples(2 * Rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool inBurst = i % (Rate * 2 / 5) < static_cast<std::size_t>(Rate / 5);
        float s = floorLevel * white(random);
        if (inBurst && fullBand) s += 0.2f * white(random);
        if (inBurst && !fullBand)
            for (int tone = 1; tone <= 16; ++tone)
                s += 0.03f * static_cast<float>(
                                 std::sin(2 * std::numbers::pi * 200.0 * tone * double(i) / Rate + tone));
        samples[i] = s;
    }
    return samples;
}

TEST(ChannelBand, NarrowChannelsAreToldFromWideOnes) {
    const auto phone = Bursts(false, 0.01f);
    struct Case {
        const char* what;
        std::vector<float> samples;
        bool narrow;
    };
    const Case cases[] = {
        {"wideband, quiet room", Bursts(true, 0.001f), false},
        {"wideband, noisy room", Bursts(true, 0.02f), false},
        {"telephone band under room noise", phone, true},
        {"telephone band, louder room noise", Bursts(false, 0.03f), true},
        {"digital silence", std::vector<float>(Rate, 0.0f), false},
        {"too short to tell", std::vector<float>(phone.begin(), phone.begin() + 100), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelBand::IsNarrowband(c.samples, Rate), c.narrow)
            << c.what << ": " << ChannelBand::HighBandContrastDb(c.samples, Rate).value_or(-999);
    }
}

}  // namespace
}  // namespace tutor::plugin
