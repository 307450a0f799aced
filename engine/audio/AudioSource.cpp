/*
 * Playback position is worked out from elapsed output-clock time, not from what has been mixed.
 * Play stamps the start time and, under the mixer's lock, resets the state used for mixing.
 * PlayedSamples turns the time since that stamp into a sample index, from which IsPlaying,
 * PlaybackTime and GetOutputData take their answers.
 */
#include "engine/audio/AudioSource.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/audio/AudioMixer.h"

namespace engine {

AudioSource::AudioSource(Node& node) : SceneComponent(node) {
    AudioMixer::Main().Register(this);
}

AudioSource::~AudioSource() {
    AudioMixer::Main().Unregister(this);
}

void AudioSource::Play() {
    AudioMixer& mixer = AudioMixer::Main();
    std::lock_guard lock(mixer.Lock());
    // Has to precede the assignment to mixing, which it clears.
    ReleaseStream();
    playing = Clip != nullptr;
    startClock = mixer.Clock();
    // A second shared reference keeps this clip alive for mixing even if Clip is reassigned
    // meanwhile.
    mixing = playing ? Clip : nullptr;
    fed = 0;
    drained = false;
}

void AudioSource::Stop() {
    std::lock_guard lock(AudioMixer::Main().Lock());
    playing = false;
    ReleaseStream();
}

// Called with the mixer's lock held.
void AudioSource::ReleaseStream() {
    if (stream != nullptr) SDL_FreeAudioStream(stream);
    stream = nullptr;
    mixing = nullptr;
    fed = 0;
}

std::int64_t AudioSource::PlayedSamples() const {
    if (!playing || !Clip) return 0;
    double seconds = std::max(0.0, AudioMixer::Main().Clock() - startClock);
    return std::int64_t(std::floor(seconds * Clip->Frequency()));
}

bool AudioSource::IsPlaying() const {
    if (!playing || !Clip) return false;
    return Loop || PlayedSamples() < Clip->Samples();
}

double AudioSource::PlaybackTime() const {
    if (!IsPlaying()) return 0;
    std::int64_t played = PlayedSamples();
    // The index keeps growing across loops: 2.5 seconds into a one-second clip reads as 0.5.
    if (Loop) played %= Clip->Samples();
    return double(played) / Clip->Frequency();
}

void AudioSource::GetOutputData(std::span<float> out, int /*channel*/) const {
    std::fill(out.begin(), out.end(), 0.0f);
    if (!IsPlaying()) return;
    auto data = Clip->Data();
    const std::int64_t length = std::int64_t(data.size());
    const std::int64_t end = PlayedSamples();  // one past the newest sample
    const std::int64_t n = std::int64_t(out.size());
    for (std::int64_t i = 0; i < n; ++i) {
        // With end 100 and 256 samples requested, out[0] maps to -156 and stays zero, while
        // out[156] gets sample 0.
        std::int64_t at = end - n + i;
        if (at < 0) continue;
        if (Loop) {
            at %= length;
        } else if (at >= length) {
            continue;
        }
        out[std::size_t(i)] = data[std::size_t(at)] * Volume;
    }
}

}  // namespace engine
