// The two typed errors of the backend client; callers match them by type, every other failure by its
// message text.
#pragma once

#include <stdexcept>

namespace tutor {

// HTTP 402 from the server: the learner's balance is exhausted.
class InsufficientCreditsException : public std::runtime_error {
  public:
    InsufficientCreditsException() : std::runtime_error("insufficient_credits") {}
};

// The chat stream carried an "error" event: the server could not produce a reply.
class TutorUnavailableException : public std::runtime_error {
  public:
    TutorUnavailableException() : std::runtime_error("tutor_unavailable") {}
};

}  // namespace tutor
