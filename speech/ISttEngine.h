// ISttEngine: hears one utterance of the learner and yields its transcript.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace tutor {

class ISttEngine {
  public:
    virtual ~ISttEngine() = default;

    // Captures one utterance and yields its text. Empty text, no text and white space alike mean
    // nothing usable was heard. Cancelling ct stops the capture at once: the task then completes with
    // empty text or ends as cancelled. Fails on missing models, a refused microphone or a plugin error.
    // Main thread.
    virtual engine::Task<std::optional<std::string>> ListenAsync(engine::CancellationToken ct) = 0;
};

}  // namespace tutor
