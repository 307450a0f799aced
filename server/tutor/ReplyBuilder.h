// Collects the sentences of one reply: picks a phrasing of each line, fills its {placeholders}, and
// keeps the reply to at most four sentences by dropping the least important ones.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/DialogueData.h"
#include "server/tutor/Tutor.h"
#include "server/tutor/Variety.h"

namespace velunora::server {

using Slots = std::map<std::string, std::string>;

// How much a sentence matters when the reply is too long: Essential ones are never dropped.
enum class Weight : int { Essential = 0, Normal = 1, Optional = 2 };

class ReplyBuilder {
  public:
    static constexpr std::size_t MaxSentences = 4;

    ReplyBuilder(Variety variety, const Slots& slots) : variety(variety), slots(slots) {}

    // Says one phrasing of line whose placeholders can all be filled from the slots (and extra);
    // false when none can. key makes the choice independent of the other lines of the reply.
    bool Say(const DialogueLine& line, std::string_view key, Weight weight = Weight::Normal,
             const Slots& extra = {});
    // Says the phrasing at index (the tutor goes through a list in order); false when it cannot be filled.
    bool SayVariant(const DialogueLine& line, std::size_t index, Weight weight = Weight::Normal,
                    const Slots& extra = {});
    void SayText(Emotion emotion, std::string text, Weight weight = Weight::Normal);

    // The sentences in order, the least important dropped from the end until at most four remain.
    std::vector<TutorSentence> Build() const;

    // Fills {name}-style placeholders; nothing when a placeholder has no value.
    static std::optional<std::string> Fill(std::string_view pattern, const Slots& slots, const Slots& extra);

  private:
    struct Entry {
        Emotion emotion;
        std::string text;
        Weight weight;
    };
    Variety variety;
    const Slots& slots;
    std::vector<Entry> sentences;
};

}  // namespace velunora::server
