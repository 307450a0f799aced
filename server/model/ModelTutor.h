// The tutor on a language model: any server that speaks the OpenAI-compatible chat-completions API
// (llama.cpp's server, vLLM, Ollama, a hosted one). Each turn streams the reply (stream: true) and cuts
// it into sentences as the tokens arrive, each passed on the moment its end has arrived; the learner's
// last message is corrected by a second, structured request sent at the same time and checked before
// use, with the rule-based corrector's finding when the model gives none. The placement interview is
// judged by the model too (a structured, checked answer), with the rule-based assessment as fallback.
//
// When the model cannot answer (unreachable, an error status, no first sentence in time, a malformed
// stream, an empty reply) the built-in tutor answers that turn instead and one warning is logged; the
// learner notices nothing else. A reply that breaks off after its first sentence ends where it broke.
// Every exchange runs on one thread of this tutor's own; the key is sent only in the Authorization
// header and never logged.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/model/TutorPrompt.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {

struct ModelTutorOptions {
    std::string Url;   // e.g. "http://127.0.0.1:8080/v1"
    std::string Name;  // the "model" of each request
    std::string Key;   // bearer key; empty for servers without one
    int MaxTokens = 160;
    double Temperature = 0.7;
    std::chrono::milliseconds FirstSentenceTimeout{12000};  // until the built-in tutor takes over
    std::chrono::milliseconds ReplyTimeout{45000};          // the whole reply
    std::chrono::milliseconds CorrectionTimeout{12000};
    std::chrono::milliseconds AssessmentTimeout{20000};  // the placement interview's judgement
    std::size_t MaxSentences = 6;                        // a reply that goes on longer is ended there
    PromptLimits Limits;
};

// Throws std::invalid_argument for a URL it cannot use or an empty model name.
std::unique_ptr<ITutor> MakeModelTutor(ModelTutorOptions options, std::unique_ptr<ITutor> fallback);

}  // namespace velunora::server
