// Corrects one learner message with rules for the mistakes Persian speakers of English make most often:
// he/she for the wrong person, a pronoun repeated after its noun, "I am agree", age with "have",
// irregular pasts ("goed"), the verb after did/can/to, subject–verb agreement, missing or wrong
// articles, missing plurals after numbers, in/on/at with times and places, and a few word choices
// ("listen music", "more better"). Every rule fires only on a pattern that is wrong in standard English,
// so correct sentences come back untouched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/GrammarFinding.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {

struct GrammarCheck {
    std::string corrected;                 // the whole message with every fix applied
    std::vector<GrammarFinding> findings;  // in the order the rules found them; empty when nothing changed
};

class Corrector {
  public:
    // Messages longer than this are not checked: they are pasted text, not one spoken turn.
    static constexpr std::size_t MaxMessageBytes = 2000;

    static GrammarCheck Check(std::string_view message);
    // The correction event for a message: the corrected text and a tip that explains every fix, one
    // line each, the most important first; nothing when no rule changed a word.
    static std::optional<TutorCorrection> Correct(std::string_view message);
};

}  // namespace velunora::server
