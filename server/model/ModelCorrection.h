// The model's correction of the learner's last message, checked before the learner sees it. The model
// answers {"corrected": "…", "tip_fa": "…"} or {"corrected": null}; an answer is dropped when it is not
// that JSON, when its tip is missing or not Persian, when it differs from the learner's message only in
// letter case, blanks or punctuation (nothing was wrong), or when it changes more words than a
// correction of the learner's mistakes would (a rewrite, not a correction).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "server/tutor/Tutor.h"

namespace velunora::server {

// The most words a correction of a message of `words` words may change.
std::size_t MaxCorrectedWords(std::size_t words);

// The correction in the model's answer, or nothing when there is none or it fails the checks above.
std::optional<TutorCorrection> ReadModelCorrection(std::string_view learnerMessage, std::string_view answer);

}  // namespace velunora::server
