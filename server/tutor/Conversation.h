// One chat request as the tutor's rule engines see it: the learner's messages read once, the tutor's
// name and persona style, the level, and a chooser seeded by this conversation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/DialogueData.h"
#include "server/tutor/GrammarFinding.h"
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

    // What the corrector found in learner message turn, as the learner wrote it.
    const std::vector<GrammarFinding>& Findings(std::size_t turn) const { return findings.at(turn); }
    // Learner message turn got a correction, so the reply must not praise it.
    bool Corrected(std::size_t turn) const { return corrected.at(turn); }
    // What the tutor said before, oldest first.
    const std::vector<std::string>& TutorSaid() const { return tutorSaid; }
    // The tutor told the learner its name before learner message turn.
    bool Introduced(std::size_t turn) const;
    // Why the learner studies, from the profile ("travel", "work" …); "" when unknown.
    const std::string& Goal() const { return goal; }

  private:
    const DialogueData& data;
    std::vector<LearnerMessage> learner;
    std::vector<std::vector<GrammarFinding>> findings;
    std::vector<bool> corrected;
    std::vector<std::string> tutorSaid;
    std::vector<std::size_t> tutorSaidBefore;  // per learner message, how many tutor turns came before it
    std::string goal;
    std::string tutorName, personaPhrase;
    std::vector<std::string> styles;  // "playful", "formal", "energetic", "calm"
    std::string learnerLevel;
    Variety seed;
    bool easy = false;
};

}  // namespace velunora::server
