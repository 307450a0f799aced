// LiveRecogniser: where the Listener finds the recogniser loaded for its models directory, so that it
// can hand each captured piece of an utterance to the decoder while the learner is still speaking.
// The phone plugin's classes meet the same way, inside the plugin: the app still calls listen, then
// transcribe. Any thread.
#pragma once

#include <memory>
#include <string>

#include "plugin/PocketSphinxDecoder.h"

namespace tutor::plugin {

class LiveRecogniser {
  public:
    // The decoder that now serves modelsDir (the latest offered and not withdrawn), or none.
    static std::shared_ptr<PocketSphinxDecoder> Find(const std::string& modelsDir);
    // Makes decoder the one that serves modelsDir.
    static void Offer(const std::string& modelsDir, const std::shared_ptr<PocketSphinxDecoder>& decoder);
    // Forgets decoder if it still serves modelsDir.
    static void Withdraw(const std::string& modelsDir, const PocketSphinxDecoder* decoder);
};

}  // namespace tutor::plugin
