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

}  // namespace velunora::server
