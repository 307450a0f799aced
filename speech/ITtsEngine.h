// ITtsEngine: turns one sentence of the tutor into an audio clip at the engine's own sample rate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "speech/VoiceProfile.h"

namespace tutor {

class ITtsEngine {
  public:
    virtual ~ITtsEngine() = default;

    // Speaks text (English, or Persian when it holds Persian letters) with voice; without a voice,
    // speed 1 and the engine's default speaker. The clip is played as it is, never resampled. An engine
    // that honours ct ends as cancelled (OperationCanceled) and never returns a partial clip. Main
    // thread.
    virtual engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(
        std::string text, std::optional<VoiceProfile> voice, engine::CancellationToken ct) = 0;
};

}  // namespace tutor
