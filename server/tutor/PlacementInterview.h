// The placement conversation: seven questions from simple to harder (who you are, a normal day, last
// weekend, plans, a preference, an opinion, a hypothetical), one per turn after a short reaction to the
// previous answer, and a warm close after the seventh answer.
#pragma once

#include <vector>

#include "server/tutor/Conversation.h"

namespace velunora::server {

class PlacementInterview {
  public:
    static constexpr std::size_t Questions = 7;

    explicit PlacementInterview(const Conversation& c);

    std::vector<TutorSentence> Reply();

  private:
    const Conversation& c;
    std::size_t next = 0;  // the question to ask next; Questions once all were asked
    bool closed = false;
    std::string lastQuestion;

    void Opening(const LearnerMessage* first, ReplyBuilder& out);
    void Turn(std::size_t turn, ReplyBuilder& out);
    void ReactToAnswer(const LearnerMessage& m, Variety v, ReplyBuilder& out);
    void AskNext(ReplyBuilder& out);
};

}  // namespace velunora::server
