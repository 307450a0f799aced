// Free conversation: the tutor opens a topic, reacts to what the learner says, asks follow-up
// questions built from the learner's own words, and moves to a new topic after a few turns.
#pragma once

#include <vector>

#include "server/tutor/ConversationKind.h"

namespace velunora::server {

class FreeConversation final : public ConversationKind {
  public:
    explicit FreeConversation(const Conversation& c);

  private:
    std::size_t topic = 0;
    std::size_t depth = 0;  // questions asked on the current topic
    std::vector<std::size_t> followUpsUsed;
    std::vector<bool> visited;
    std::size_t answering = 0;  // the learner turn being answered

    void Opening(const LearnerMessage* first, ReplyBuilder& out) override;
    void Turn(std::size_t turn, ReplyBuilder& out) override;
    void AskNext(const LearnerMessage& m, Variety v, ReplyBuilder& out);
    bool AskFollowUp(const FollowUpHook& hook, Variety v, ReplyBuilder& out);
    bool AskTopicQuestion(const LearnerMessage* said, ReplyBuilder& out);
    void OpenTopic(std::size_t next, ReplyBuilder& out);
    std::size_t NextTopic(Variety v) const;
    std::optional<std::size_t> TopicOf(const LearnerMessage& m) const;
    // The question asks what the learner has already told (their name, their reason to learn, a
    // word of an earlier answer).
    bool AlreadyTold(std::string_view question) const;
    // The topic the learner's goal points to, when the profile gave one.
    std::optional<std::size_t> GoalTopic() const;
};

}  // namespace velunora::server
