// FallbackTts: speaks with a primary synthesiser and, when it fails, with a fallback one, so that a
// broken on-device voice never silences the tutor. Remembers nothing between sentences.
#pragma once

#include "speech/ITtsEngine.h"

namespace tutor {

class FallbackTts : public ITtsEngine {
  public:
    // Both engines must outlive this one.
    FallbackTts(ITtsEngine& primary, ITtsEngine& fallback) : primary(primary), fallback(fallback) {}

    // The primary's clip as it is; after a primary failure other than cancellation, the warning
    // "TTS fallback: <message>" and the fallback's clip (whose failure passes on). A cancellation of the
    // primary passes to the caller and the fallback is not tried.
    engine::Task<std::shared_ptr<engine::AudioClip>> SynthesizeAsync(std::string text,
                                                                     std::optional<VoiceProfile> voice,
                                                                     engine::CancellationToken ct) override;

  private:
    ITtsEngine& primary;
    ITtsEngine& fallback;
};

}  // namespace tutor
