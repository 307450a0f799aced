// Reading the structured answers a model gives (the correction, the placement assessment): the JSON
// object in the answer, and whether a text the learner will read is Persian.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace velunora::server {

// The JSON object the answer holds, also when the model wrapped it in a Markdown code fence or a
// sentence; a discarded value when there is none.
nlohmann::json AnswerObject(std::string_view answer);

// True when the text holds a letter of the Arabic script (Persian is written in it).
bool HasPersianLetter(std::string_view text);

}  // namespace velunora::server
