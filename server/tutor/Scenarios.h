// The conversation topics the home screen offers (GET /scenarios), in the order they are shown.
#pragma once

#include <string>
#include <vector>

namespace velunora::server {

struct ScenarioInfo {
    std::string id, title_en, title_fa;
    std::string min_level;  // CEFR, "A1".."B2"
    int minutes;            // typical length of the conversation
};

// The eight topics: introductions, cafe, shopping, directions, airport, doctor, job_interview, debate.
const std::vector<ScenarioInfo>& Scenarios();

}  // namespace velunora::server
