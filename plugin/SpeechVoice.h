// SpeechVoice: what TtsEngine needs of an on-device synthesiser (Flite or eSpeak NG behind one voice
// directory). Implementations are safe to call from any thread.
#pragma once

#include <string>
#include <vector>

namespace tutor::plugin {

class SpeechVoice {
  public:
    virtual ~SpeechVoice() = default;
    // Mono samples in -1..1 at SampleRate(); speaker is already in 0..Speakers()-1, speed > 0.
    virtual std::vector<float> Generate(const std::string& text, int speaker, float speed) = 0;
    virtual int SampleRate() const = 0;
    virtual int Speakers() const = 0;
};

}  // namespace tutor::plugin
