// What the model is told for one turn. Everything the server decides (who the tutor is, the scenario's
// role and goal, the learner's level and goal, the placement questions, the answer format) goes into
// the system message; the learner's words only ever go into "user" messages, cut to the turn limit,
// and the tutor's earlier words into "assistant" messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/tutor/Tutor.h"

namespace velunora::server {

struct PromptLimits {
    std::size_t MaxTurnBytes = 2000;    // one message of the history, learner's or tutor's
    std::size_t MaxHistoryTurns = 40;   // the oldest beyond these are left out
    std::size_t MaxPersonaBytes = 400;  // the persona text the app sends
};

// The "messages" array of the reply request: the system message, then the history, oldest first.
nlohmann::json ReplyMessages(const TutorRequest& request, const PromptLimits& limits = {});

// The "messages" array of the correction request for the learner's last message.
nlohmann::json CorrectionMessages(const TutorRequest& request, const PromptLimits& limits = {});

// The "messages" array of the placement assessment: what to judge and the answer's form, then the
// interview in its roles.
nlohmann::json AssessmentMessages(const std::vector<ChatTurn>& transcript, const PromptLimits& limits = {});

// The system message alone (for the tests and the operator's curiosity).
std::string SystemInstructions(const TutorRequest& request, const PromptLimits& limits = {});

// text cut to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t maxBytes);

}  // namespace velunora::server
