// The model's judgement of a placement interview, checked before it is stored: {"cefr_level": "A1" ..
// "C1", "summary_fa": "…", "weak_point_fa": "…"}. Dropped (for the rule-based assessment) when the
// level is not one of the five, or the summary or the weak point is missing, not Persian or too long.
#pragma once

#include <optional>
#include <string_view>

#include "server/tutor/Placement.h"

namespace velunora::server {

std::optional<PlacementResult> ReadModelAssessment(std::string_view answer);

}  // namespace velunora::server
