// Replies every kind of conversation shares: to thanks, news, problems and feelings, and to the
// learner's questions about the tutor itself.
#pragma once

#include "server/tutor/Conversation.h"

namespace velunora::server {

class SmallTalk {
  public:
    // Says one reaction to the social side of message (thanks, good news, a problem, a mood, a
    // greeting in mid-conversation); true when it said something.
    static bool React(const Conversation& c, const LearnerMessage& message, Variety variety,
                      ReplyBuilder& out);
    // Answers a question about the tutor ("how are you?", "what about you?"); aboutMe is what the
    // tutor says about itself on the current topic, or nullptr. True when message asked one.
    static bool AnswerAboutTutor(const Conversation& c, const LearnerMessage& message, Variety variety,
                                 ReplyBuilder& out, const DialogueLine* aboutMe);
};

}  // namespace velunora::server
