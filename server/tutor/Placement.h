// The level check after the placement conversation: a CEFR level, a warm Persian summary and the kinds
// of error worth practising, judged from the learner's side of the transcript.
#pragma once

#include <string>
#include <vector>

#include "server/tutor/Tutor.h"

namespace velunora::server {

struct PlacementResult {
    std::string cefr_level;  // "A1".."B2"; "C1" only for clearly advanced English
    std::string summary_fa;  // one or two sentences in Persian
    std::vector<std::string>
        weak_points;  // short Persian names of the error kinds found, most frequent first
};

// Reads only the "user" turns; an empty transcript gives A1 with a summary that says so.
PlacementResult AssessPlacement(const std::vector<ChatTurn>& transcript);

}  // namespace velunora::server
