// What the three kinds of conversation (free talk, a topic's script, the placement) share: each replays
// the learner's earlier turns through its rules before answering the last one, so that its state (the
// topic, the step, the questions already asked) comes out the same however often it is replayed; and
// each first listens to what the learner's line asks of any listener (a pause, patience with a rude or
// garbled line, the English for a Persian one, an answer to a question about English) before its rules.
#pragma once

#include <string>
#include <vector>

#include "server/tutor/Conversation.h"

namespace velunora::server {

class ConversationKind {
  public:
    explicit ConversationKind(const Conversation& c) : c(c) {}
    virtual ~ConversationKind() = default;

    // The reply to the last learner message (the opening when there is none yet).
    std::vector<TutorSentence> Reply();

  protected:
    // How far the shared listening took a turn.
    enum class Heard : int {
        Nothing,   // an ordinary line: the kind's own rules answer it
        Answered,  // the tutor answered the learner; the kind goes on with its question
        Declined,  // the learner would rather not answer: the kind moves past its question
        Consoled,  // sad news met with sympathy: the kind takes the answer in without a cheerful reaction
        Done,      // the reply is complete (a pause, a rude or garbled line, Persian)
    };

    const Conversation& c;
    std::string lastQuestion;  // the last question the tutor asked before the turn being answered

    // The slots of the reply to learner turn `turn`, read at the start of that turn.
    virtual Slots SlotsFor(std::size_t turn) const { return c.BaseSlots(turn); }
    virtual void Opening(const LearnerMessage* first, ReplyBuilder& out) = 0;
    virtual void Turn(std::size_t turn, ReplyBuilder& out) = 0;

    // The shared listening for learner turn `turn`. inRole: the tutor plays a role (barista, doctor) or
    // runs the placement, whose questions go on after sad news and whose script answers worries.
    Heard Listen(std::size_t turn, Variety v, ReplyBuilder& out, bool inRole) const;
    // "Sorry, can you repeat?": the last question again. False when m asks nothing of the kind.
    bool RepeatLastQuestion(const LearnerMessage& m, Variety v, ReplyBuilder& out) const;
    // Praise for a long answer, or a plain acknowledgement when the answer was just corrected.
    void PraiseOrAck(std::size_t turn, Variety v, ReplyBuilder& out, Weight weight = Weight::Normal) const;

    // The question the tutor asked last, again.
    void AskAgain(ReplyBuilder& out) const;

  private:
    bool AnswerAboutEnglish(std::size_t turn, Variety v, ReplyBuilder& out) const;
    void SummariseSession(std::size_t turn, Variety v, ReplyBuilder& out) const;
};

}  // namespace velunora::server
