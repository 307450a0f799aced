// One chat request as the tutor's rule engines see it: the learner's messages read once, the tutor's
// name and persona style, the level, and a chooser seeded by this conversation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/DialogueData.h"
#include "server/tutor/LearnerMessage.h"
#include "server/tutor/ReplyBuilder.h"
#include "server/tutor/Tutor.h"
#include "server/tutor/Variety.h"

namespace velunora::server {

class Conversation {
  public:
    Conversation(const TutorRequest& request, const DialogueData& data);

    const DialogueData& Data() const { return data; }
    // The learner's messages, oldest first; the reply answers the last one.
    const std::vector<LearnerMessage>& Learner() const { return learner; }
    // The chooser for the reply to learner message turn (stable as the conversation grows).
    Variety ForTurn(std::size_t turn) const { return seed.With(static_cast<std::uint64_t>(turn)); }
    Variety Seed() const { return seed; }
    // A1/A2 learners get the simpler phrasing where a line has one.
    bool EasyEnglish() const { return easy; }
    // The learner's known level is below level ("A2" below "B1"); false when the level is unknown.
    bool LevelBelow(std::string_view level) const { return !learnerLevel.empty() && learnerLevel < level; }

    // The common line name, or its persona-flavoured sibling ("praise_playful") when the persona asks
    // for one and the chooser picks it.
    const DialogueLine& Line(std::string_view name, Variety variety) const;
    // {name} and {persona}, plus {learner} once the learner has said their name.
    Slots BaseSlots(std::size_t upToTurn) const;

  private:
    const DialogueData& data;
    std::vector<LearnerMessage> learner;
    std::string tutorName, personaPhrase;
    std::vector<std::string> styles;  // "playful", "formal", "energetic", "calm"
    std::string learnerLevel;
    Variety seed;
    bool easy = false;
};

// What the three kinds of conversation (free talk, a topic's script, the placement) share: each replays
// the learner's earlier turns through its rules before answering the last one, so that its state (the
// topic, the step, the questions already asked) comes out the same however often it is replayed.
class ConversationKind {
  public:
    explicit ConversationKind(const Conversation& c) : c(c) {}
    virtual ~ConversationKind() = default;

    // The reply to the last learner message (the opening when there is none yet).
    std::vector<TutorSentence> Reply();

  protected:
    const Conversation& c;
    std::string lastQuestion;  // the last question the tutor asked before the turn being answered

    // The slots of the reply to learner turn `turn`, read at the start of that turn.
    virtual Slots SlotsFor(std::size_t turn) const { return c.BaseSlots(turn); }
    virtual void Opening(const LearnerMessage* first, ReplyBuilder& out) = 0;
    virtual void Turn(std::size_t turn, ReplyBuilder& out) = 0;

    // "Sorry, can you repeat?": the last question again. False when m asks nothing of the kind.
    bool RepeatLastQuestion(const LearnerMessage& m, Variety v, ReplyBuilder& out) const;
};

}  // namespace velunora::server
