/*
 * Creates mono clips and fills them with samples, checking every size before memory is touched.
 * FromSamples goes through Create and then SetData, so both ways of making a clip obey the same
 * limits.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

AudioClip::AudioClip(std::string name, int lengthSamples, int frequency)
    : name(std::move(name)), data(static_cast<std::size_t>(lengthSamples), 0.0f), frequency(frequency) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool /*stream*/) {
    if (lengthSamples < 1)
        throw std::invalid_argument("audio clip '" + name + "': length must be at least one sample");
    if (channels != 1)
        throw std::invalid_argument("audio clip '" + name + "': only mono clips are supported");
    if (frequency < 1)
        throw std::invalid_argument("audio clip '" + name + "': the sample rate must be positive");
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), lengthSamples, frequency));
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::span<const float> samples,
                                                  int frequency) {
    // Checked before the cast to int below, which could otherwise turn a huge count into a wrong
    // length.
    if (samples.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::invalid_argument("audio clip '" + name + "': too many samples");
    auto clip = Create(std::move(name), static_cast<int>(samples.size()), 1, frequency, false);
    clip->SetData(samples, 0);
    return clip;
}

void AudioClip::SetData(std::span<const float> samples, int offsetSamples) {
    // The offset is checked first so that the subtraction cannot wrap. In a clip of 10, three
    // samples at offset 8 are refused because only 2 fit.
    if (offsetSamples < 0 || static_cast<std::size_t>(offsetSamples) > data.size() ||
        samples.size() > data.size() - static_cast<std::size_t>(offsetSamples))
        throw std::out_of_range("audio clip '" + name + "': the samples do not fit");
    std::transform(samples.begin(), samples.end(), data.begin() + offsetSamples, [](float s) {
        // std::clamp would pass NaN through, as its comparisons with NaN are false.
        if (std::isnan(s)) return 0.0f;
        return std::clamp(s, -1.0f, 1.0f);
    });
}

}  // namespace engine
