// A conversation on one of the topics: the tutor plays its role (barista, doctor, interviewer …) and
// walks through the topic's script, reacting to each answer, asking for more when an answer is very
// short, answering the learner's own questions in role, and closing the scene warmly at the end.
#pragma once

#include <vector>

#include "server/tutor/ConversationKind.h"

namespace velunora::server {

class ScenarioConversation final : public ConversationKind {
  public:
    ScenarioConversation(const Conversation& c, const ScenarioScript& script);

  private:
    const ScenarioScript& script;
    std::size_t step = 0;  // the step whose question is waiting for an answer
    bool stayed = false;   // the question of this step was asked again once already
    bool closed = false;
    std::size_t afterAsked = 0;
    std::size_t argumentsUsed = 0;
    const LearnerMessage* answering = nullptr;  // the answer being taken in this turn
    Slots memory;                               // what the script collected: {drink}, {symptom}, {stance} …

    void Opening(const LearnerMessage* first, ReplyBuilder& out) override;
    void Turn(std::size_t turn, ReplyBuilder& out) override;
    void AfterClosing(const LearnerMessage& m, Variety v, ReplyBuilder& out);
    void Ask(ReplyBuilder& out);
    void Advance(ReplyBuilder& out);
    // Takes the answer to the step when a reaction matches it, saying the reaction when speak is set.
    bool ReactToStep(const LearnerMessage& m, ReplyBuilder& out, bool speak = true);
    bool StepMatches(const LearnerMessage& m) const;
    Slots Extra() const;
    // What the script collected so far, read at the start of the turn.
    Slots SlotsFor(std::size_t turn) const override;
};

}  // namespace velunora::server
