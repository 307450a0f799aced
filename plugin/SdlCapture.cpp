/*
 * Collects microphone audio on SDL's audio thread and hands it to the caller's thread. The
 * constructor starts SDL's audio if needed, then opens and unpauses the device; from then on
 * Callback appends to pending under the mutex and Take empties it. Samples that nobody takes stay
 * in pending and add up.
 */
#include "plugin/SdlCapture.h"

#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace tutor::plugin {

namespace {

// SDL's audio is started once and left running: the host may use it for playback too, and stopping it
// between utterances would only cost time.
void StartSdlAudio() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("no microphone: ") + SDL_GetError());
}

}  // namespace

SdlCapture::SdlCapture(int sampleRate) {
    StartSdlAudio();
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlCapture::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The last argument allows no changes to the wanted format, so SDL converts and Callback can
    // read the bytes as floats.
    device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) {
        throw std::runtime_error(std::string("no microphone: ") + SDL_GetError());
    }
    SDL_PauseAudioDevice(device, 0);
}

SdlCapture::~SdlCapture() {
    // Closes the device while the members that Callback uses still exist.
    SDL_CloseAudioDevice(device);
}

void SdlCapture::Callback(void* self, std::uint8_t* stream, int length) {
    auto* capture = static_cast<SdlCapture*>(self);
    const auto* samples = reinterpret_cast<const float*>(stream);
    {
        std::lock_guard lock(capture->mutex);
        capture->pending.insert(capture->pending.end(), samples, samples + length / sizeof(float));
    }
    capture->arrived.notify_one();
}

std::vector<float> SdlCapture::Take(int timeoutMs) {
    std::unique_lock lock(mutex);
    // Returns at once when samples are already waiting; the predicate also ignores spurious
    // wakeups.
    arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !pending.empty(); });
    std::vector<float> out;
    out.swap(pending);
    return out;
}

}  // namespace tutor::plugin
