// ChannelBand: whether a recording came through a narrow channel. A telephone line or a microphone
// sampled at 8 kHz carries nothing of speech above 4 kHz, so that band holds the same room noise in
// the words as in the pauses; a wideband microphone adds the hiss of the fricatives there. A narrow
// channel without noise leaves the filter's skirt to decide and mostly reads as wideband, whose
// adaptation serves clean speech. The recogniser adapts its acoustic model to each kind differently.
#pragma once

#include <optional>
#include <span>

namespace tutor::plugin {

struct ChannelBand {
    // The energy above 4 kHz in the loudest frames (within 20 dB of the loudest) against the same band in
    // the quietest tenth of the frames, in dB; none for a recording shorter than 10 frames of 20 ms.
    static std::optional<double> HighBandContrastDb(std::span<const float> samples, int sampleRate);
    // Below this contrast a recording is narrowband.
    static constexpr double NarrowbandBelowDb = 10;
    // Narrowband by its contrast; a recording too short to tell is taken as wideband.
    static bool IsNarrowband(std::span<const float> samples, int sampleRate);
};

}  // namespace tutor::plugin
