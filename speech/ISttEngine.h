// ISttEngine: hears one utterance of the learner and yields its transcript.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace tutor {

// What the coming utterance likely answers. A recogniser may lean towards these words; it must still
// hear a learner who says something else as said.
struct SpeechContext {
    std::string Question;  // the tutor's last words; empty before the tutor spoke
    std::string Topic;     // the conversation's topic (a scenario id); empty for free talk
};

class ISttEngine {
  public:
    virtual ~ISttEngine() = default;

    // Captures one utterance and yields its text. Empty text, no text and white space alike mean
    // nothing usable was heard. Cancelling ct stops the capture at once: the task then completes with
    // empty text or ends as cancelled. Fails on missing models, a refused microphone or a plugin error.
    // Main thread.
    virtual engine::Task<std::optional<std::string>> ListenAsync(engine::CancellationToken ct) = 0;
    // The same, with the conversation's context; an engine that cannot use it listens without.
    virtual engine::Task<std::optional<std::string>> ListenAsync(SpeechContext context,
                                                                 engine::CancellationToken ct) {
        (void)context;
        return ListenAsync(std::move(ct));
    }
};

}  // namespace tutor
