// A sound emitter on a scene node: plays one mono clip at the clip's own rate, and reports the samples
// it is playing right now (GetOutputData), which is what lip-sync reads. Playback time comes from the
// mixer's output clock. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/audio/AudioClip.h"
#include "engine/scene/SceneComponent.h"

struct _SDL_AudioStream;

namespace engine {

class AudioSource : public SceneComponent {
  public:
    explicit AudioSource(Node& node);
    ~AudioSource() override;

    // Starts the clip from its beginning (again, when it was playing). Nothing without a clip.
    void Play();
    void Stop();
    // True from Play until the clip has played to its end (never ends while looping) or Stop.
    bool IsPlaying() const;
    // Seconds into the clip (0 when stopped).
    double PlaybackTime() const;

    // The most recent out.size() samples of the clip as they are being played, oldest first, scaled by
    // the volume; zeros before the start, after the end and while stopped. Every channel of a mono clip
    // carries the same samples.
    void GetOutputData(std::span<float> out, int channel) const;

    std::shared_ptr<AudioClip> Clip;
    float Volume = 1;  // 0..1
    bool Loop = false;

  private:
    friend class AudioMixer;
    // Samples of the clip played so far (may pass the clip's length).
    std::int64_t PlayedSamples() const;
    void ReleaseStream();

    bool playing = false;
    double startClock = 0;
    // Device-thread state of the SDL output, guarded by the mixer's lock.
    std::shared_ptr<AudioClip> mixing;
    std::int64_t fed = 0;
    _SDL_AudioStream* stream = nullptr;
    int streamRate = 0;
    bool drained = false;
};

}  // namespace engine
