/*
 * Mixes the playing sources into stereo for the output device and switches between that device and
 * a silent output. Mix feeds each clip into its source's SDL stream, which converts it to the
 * device's rate, and adds up the results. The mutex guards the source list and the streams, which
 * the main thread shares with the device's callback.
 */
#include "engine/audio/AudioMixer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/audio/AudioSource.h"
#include "engine/audio/HeadlessAudioOutput.h"
#include "engine/audio/SdlAudioOutput.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Clip samples pushed into a source's rate converter at a time.
constexpr int FeedChunk = 1024;
}  // namespace

AudioMixer& AudioMixer::Main() {
    static AudioMixer mixer;
    return mixer;
}

AudioMixer::AudioMixer() : output(std::make_unique<HeadlessAudioOutput>()) {}

bool AudioMixer::OpenDevice() {
    try {
        // Opened before the lock is taken and before output changes, so a failure leaves the
        // present output and its sources as they were.
        auto device = std::make_unique<SdlAudioOutput>(*this);
        std::lock_guard lock(mutex);
        for (AudioSource* s : sources)
            s->playing = false;
        output = std::move(device);
        return true;
    } catch (const std::exception& e) {
        Log::Warning(std::string(e.what()) + "; sound stays silent");
        return false;
    }
}

void AudioMixer::UseHeadless() {
    std::unique_ptr<AudioOutput> old;
    {
        std::lock_guard lock(mutex);
        for (AudioSource* s : sources) {
            s->playing = false;
            s->ReleaseStream();
        }
        old = std::move(output);
        output = std::make_unique<HeadlessAudioOutput>();
    }
    // Closing the device waits for its callback, which takes the lock: do it outside.
    old.reset();
}

void AudioMixer::Register(AudioSource* source) {
    std::lock_guard lock(mutex);
    sources.push_back(source);
}

void AudioMixer::Unregister(AudioSource* source) {
    std::lock_guard lock(mutex);
    // Done under the lock, so Mix cannot be reading the stream while it is released.
    source->ReleaseStream();
    std::erase(sources, source);
}

void AudioMixer::Mix(float* out, int frames, int deviceRate) {
    std::fill_n(out, std::size_t(frames) * 2, 0.0f);
    std::lock_guard lock(mutex);
    const int bytesWanted = frames * int(2 * sizeof(float));
    scratch.resize(std::size_t(frames) * 2);
    for (AudioSource* s : sources) {
        if (!s->mixing || s->drained) continue;
        const AudioClip& clip = *s->mixing;
        // The stream is made on first use and again when the device's rate changes, since its
        // conversion is fixed to one pair of rates.
        if (s->stream == nullptr || s->streamRate != deviceRate) {
            s->ReleaseStream();
            s->stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, clip.Frequency(), AUDIO_F32SYS, 2, deviceRate);
            s->streamRate = deviceRate;
            if (s->stream == nullptr) {
                s->drained = true;
                continue;
            }
        }
        auto data = clip.Data();
        // Feeds until the request can be met or the clip ends. A looping clip of 1500 samples goes
        // in as 1024, then 476, then starts again at 0.
        while (SDL_AudioStreamAvailable(s->stream) < bytesWanted) {
            std::int64_t at = s->fed;
            if (at >= std::int64_t(data.size())) {
                if (!s->Loop) break;
                at %= std::int64_t(data.size());
                s->fed = at;
            }
            int n = int(std::min<std::int64_t>(FeedChunk, std::int64_t(data.size()) - at));
            SDL_AudioStreamPut(s->stream, data.data() + at, n * int(sizeof(float)));
            s->fed += n;
        }
        // The converter may hold back the last samples while waiting for more input; flushing
        // releases them.
        if (!s->Loop && s->fed >= std::int64_t(data.size())) SDL_AudioStreamFlush(s->stream);
        int got = SDL_AudioStreamGet(s->stream, scratch.data(), bytesWanted);
        if (got <= 0) {
            // Drained only once the clip is fully fed and the stream gives nothing more, so the
            // converted tail is still heard.
            if (!s->Loop && s->fed >= std::int64_t(data.size())) s->drained = true;
            continue;
        }
        int gotSamples = got / int(sizeof(float));
        for (int i = 0; i < gotSamples; ++i)
            out[i] += scratch[std::size_t(i)] * s->Volume;
    }
    // Several sources added together can pass full scale.
    for (int i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace engine
