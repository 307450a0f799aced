// Helpers for driving the built-in tutor through whole conversations in tests.
#pragma once

#include <string>
#include <vector>

#include "server/tutor/Tutor.h"

namespace velunora::server::testing_support {

struct Exchange {
    std::string learner;
    TutorReply reply;
};

// Plays the learner's messages one by one, feeding each reply back as the assistant's turn.
inline std::vector<Exchange> Play(ITutor& tutor, TutorRequest request,
                                  const std::vector<std::string>& learner) {
    std::vector<Exchange> out;
    for (const std::string& message : learner) {
        request.messages.push_back({"user", message});
        TutorReply reply = tutor.Reply(request);
        std::string spoken;
        for (const TutorSentence& s : reply.sentences)
            spoken += (spoken.empty() ? "" : " ") + s.text;
        request.messages.push_back({"assistant", spoken});
        out.push_back({message, std::move(reply)});
    }
    return out;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A request to the tutor named `name` with a warm persona, for a topic or the placement.
inline TutorRequest RequestFor(std::string name, std::string scenario = {}, bool placement = false) {
    TutorRequest r;
    r.characterName = std::move(name);
    r.persona = "Warm, patient and a little humorous.";
    r.scenarioId = std::move(scenario);
    r.placement = placement;
    return r;
}

inline std::string Joined(const TutorReply& reply) {
    std::string out;
    for (const TutorSentence& s : reply.sentences)
        out += (out.empty() ? "" : " ") + s.text;
    return out;
}

inline std::vector<std::string> Questions(const TutorReply& reply) {
    std::vector<std::string> out;
    for (const TutorSentence& s : reply.sentences) {
        if (!s.text.empty() && s.text.back() == '?') out.push_back(s.text);
    }
    return out;
}

}  // namespace velunora::server::testing_support
