/*
 * Makes noise whose length, rhythm and random seed all come from the text. Smoothed noise is
 * shaped by a hump envelope and a fade at both ends; the coroutine does this work itself and
 * awaits nothing.
 */
#include "speech/BabbleTts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "engine/io/Utf16.h"

namespace tutor {

std::shared_ptr<engine::AudioClip> BabbleTts::Murmur(const std::string& text) {
    const std::size_t length = engine::Utf16::Length(text);
    // 20 units give 1.3 s, while 10 or fewer stay at the 0.7 s minimum.
    const double a = std::clamp(static_cast<double>(length) * 0.065, 0.7, 8.0);
    const int n = static_cast<int>(a * Rate);
    std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(text)));
    // The envelope peaks k times a second, 4.2 to 5.0 depending on the length.
    const double k = static_cast<double>(length % 5) * 0.2 + 4.2;

    std::vector<float> samples(static_cast<std::size_t>(n));
    double v = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double e = std::abs(std::sin(k * std::numbers::pi * t));
        const double f = std::clamp(std::min(t, a - t) * 20.0, 0.0, 1.0);
        const double r = random() / 4294967296.0;  // uniform in [0, 1)
        // A running mean of values in [-1, 1), so v never leaves that range.
        v += ((2.0 * r - 1.0) - v) * 0.15;
        samples[static_cast<std::size_t>(i)] = static_cast<float>(e * f * v * 0.9);
    }
    auto clip = engine::AudioClip::Create("babble", n, 1, Rate, false);
    clip->SetData(samples, 0);
    return clip;
}

engine::Task<std::shared_ptr<engine::AudioClip>> BabbleTts::SynthesizeAsync(
    std::string text, std::optional<VoiceProfile> /*voice*/, engine::CancellationToken /*ct*/) {
    co_return Murmur(text);
}

}  // namespace tutor
