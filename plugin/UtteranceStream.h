// UtteranceStream: follows one utterance as the voice-activity rule finds it and hands every settled
// piece to the recogniser at once, on the capture thread, so that decoding keeps pace with the speaker.
// From the recogniser's first pass it tells the rule how long a pause may end the utterance. Without a
// recogniser it does nothing and the rule keeps its plain end silence.
//
// Owned by the capture loop; not thread-safe.
#pragma once

#include <memory>
#include <vector>

#include "plugin/EnergyVad.h"
#include "plugin/PocketSphinxDecoder.h"

namespace tutor::plugin {

class UtteranceStream {
  public:
    UtteranceStream(std::shared_ptr<PocketSphinxDecoder> decoder, const VadSettings& settings);

    // Call after every vad.Feed: streams what newly settled and sets the vad's endpoint hint. A decoder
    // failure ends the streaming quietly (the utterance is then decoded whole).
    void Follow(EnergyVad& vad);

  private:
    EndpointHint Judge(const PartialResult& heard, double newMs);

    std::shared_ptr<PocketSphinxDecoder> decoder;
    const VadSettings& settings;
    bool open = false;
    std::int64_t fed = 0;  // absolute index of the next sample to stream
    std::vector<std::string> lastWords;
    double stableMs = 0;
};

}  // namespace tutor::plugin
