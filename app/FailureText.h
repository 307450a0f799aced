// The learner's Persian sentence for a failure whose cause is known: what happened and what to do,
// from the string table. The exception's own text is for the log, never for this line.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "backend/FailureCause.h"

namespace tutor {

// None for FailureCause::Unknown. A rate limit says how long to wait when waitSeconds is given: seconds
// under a minute, else whole minutes rounded up.
std::optional<std::string> FailureSentence(FailureCause cause, std::optional<int> waitSeconds = std::nullopt);
// The same for a caught error: an HttpStatusError's cause and wait; none for any other error.
std::optional<std::string> FailureSentence(const std::exception& e);

}  // namespace tutor
