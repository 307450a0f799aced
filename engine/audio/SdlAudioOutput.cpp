/*
 * SDL's audio thread pulls sound through Callback, which has the mixer fill each block and then
 * advances the atomic frame counter. Clock divides that counter by the device rate, so it moves in
 * whole blocks.
 */
#include "engine/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "engine/audio/AudioMixer.h"

namespace engine {

SdlAudioOutput::SdlAudioOutput(AudioMixer& m) : mixer(m) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("audio: cannot start SDL audio: ") + SDL_GetError());
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    // Only the frequency may differ from the request; SDL converts the rest, so Callback can rely
    // on stereo float.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        // Copied before the shutdown call can change SDL's error text.
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("audio: cannot open the sound device: " + why);
    }
    // The device opens paused, so rate is set before the first callback reads it.
    rate = have.freq;
    SDL_PauseAudioDevice(device, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double SdlAudioOutput::Clock() const {
    return double(frames.load()) / rate;
}

void SdlAudioOutput::Callback(void* userdata, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioOutput*>(userdata);
    // Bytes to stereo frames: 8192 / 8 = 1024.
    int count = length / int(2 * sizeof(float));
    self->mixer.Mix(reinterpret_cast<float*>(stream), count, self->rate);
    self->frames += count;
}

}  // namespace engine
