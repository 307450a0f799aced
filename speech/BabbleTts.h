// BabbleTts: a speech-like murmur made from the text alone, so the tutor is never silent when no
// on-device voice works. Needs no model; ignores the voice and the cancellation token.
#pragma once

#include "speech/ITtsEngine.h"

namespace tutor {

class BabbleTts : public ITtsEngine {
  public:
    // Output sample rate in Hz.
    static constexpr int Rate = 16000;

    // A completed task holding the murmur of text; never fails.
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken ct) override;

    // The murmur itself: 0.065 s per UTF-16 unit of text within 0.7..8 s, syllable humps of
    // low-passed noise with 50 ms fades, the same samples for the same text within a run.
    static std::shared_ptr<engine::AudioClip> Murmur(const std::string& text);
};

}  // namespace tutor
