// The placement conversation: seven questions from simple to harder (who you are, a normal day, last
// weekend, plans, a preference, an opinion, a hypothetical), one per turn after a short reaction to the
// previous answer, and a warm close after the seventh answer.
#pragma once

#include <vector>

#include "server/tutor/ConversationKind.h"

namespace velunora::server {

class PlacementInterview final : public ConversationKind {
  public:
    static constexpr std::size_t Questions = 7;

    explicit PlacementInterview(const Conversation& c);

  private:
    std::size_t next = 0;  // the question to ask next; Questions once all were asked
    bool closed = false;

    void Opening(const LearnerMessage* first, ReplyBuilder& out) override;
    void Turn(std::size_t turn, ReplyBuilder& out) override;
    void ReactToAnswer(std::size_t turn, Variety v, ReplyBuilder& out);
    void AskNext(ReplyBuilder& out);
};

}  // namespace velunora::server
