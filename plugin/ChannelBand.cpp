/*
 * Cuts a recording into 20 ms frames, takes each frame's energy before and after a steep 4 kHz
 * high-pass, and compares the average high band of the loud frames with that of the quietest
 * tenth. IsNarrowband only applies the threshold to that contrast.
 */
#include "plugin/ChannelBand.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/HighPass.h"

namespace tutor::plugin {

std::optional<double> ChannelBand::HighBandContrastDb(std::span<const float> samples, int sampleRate) {
    // 320 samples at 16 kHz. The lower bound of 1 keeps the loop below advancing at rates under 50
    // Hz.
    const std::size_t frame = static_cast<std::size_t>(std::max(1, sampleRate / 50));
    // Two filters in a row: a steeper edge, so that the band just below 4 kHz counts for little.
    HighPass first(4000, sampleRate), second(4000, sampleRate);
    std::vector<std::pair<double, double>> frames;  // (all energy, energy above 4 kHz)
    for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
        double all = 0, high = 0;
        for (std::size_t i = at; i < at + frame; ++i) {
            const double x = samples[i], y = second(first(x));
            all += x * x;
            high += y * y;
        }
        frames.emplace_back(all, high);
    }
    if (frames.size() < 10) return std::nullopt;
    // Pairs order by total energy first, so the pauses come to the front and the loudest frame is
    // last.
    std::sort(frames.begin(), frames.end());
    const double loudest = frames.back().first;
    if (loudest <= 0) return std::nullopt;
    double speech = 0, pause = 0;
    std::size_t speechFrames = 0, pauseFrames = frames.size() / 10;
    for (const auto& f : frames)
        if (f.first >= loudest * 0.01) speech += f.second, ++speechFrames;
    for (std::size_t i = 0; i < pauseFrames; ++i)
        pause += frames[i].second;
    speech /= double(std::max<std::size_t>(1, speechFrames));
    pause /= double(pauseFrames);
    // The tiny floors keep the ratio and the logarithm finite when a band is silent.
    return 10 * std::log10(std::max(speech, 1e-20) / std::max(pause, 1e-20));
}

bool ChannelBand::IsNarrowband(std::span<const float> samples, int sampleRate) {
    const auto contrast = HighBandContrastDb(samples, sampleRate);
    return contrast && *contrast < NarrowbandBelowDb;
}

}  // namespace tutor::plugin
