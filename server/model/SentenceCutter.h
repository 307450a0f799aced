// Cuts the text of a reply into sentences while it streams in, so that each sentence can be spoken the
// moment its end has arrived. A sentence ends at . ! ? or … (with any closing quotes or brackets) once
// the blank after it has arrived, at a line break, or where the next emotion tag begins. Each sentence
// may start with an emotion tag such as "[Happy]", read without regard to letter case and removed; a
// missing or unknown tag gives Neutral, and a tag with no words after it passes its emotion on to the
// next sentence. It does not cut after the usual abbreviations ("Mr.", "e.g.") or inside numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/tutor/Emotion.h"
#include "server/tutor/Tutor.h"

namespace velunora::server {

class SentenceCutter {
  public:
    // A sentence with no end in sight is cut at a blank past this many bytes.
    static constexpr std::size_t MaxSentenceBytes = 320;

    // Appends text of the reply; returns every sentence whose end has now arrived, in order.
    std::vector<TutorSentence> Feed(std::string_view text);
    // At the end of the reply: what is left after the last end, when it holds any words.
    std::optional<TutorSentence> Finish();

  private:
    // Makes a sentence of pending's first `length` bytes and drops them from pending.
    std::optional<TutorSentence> Cut(std::size_t length);

    std::string pending;      // text after the last cut
    std::size_t scanned = 0;  // bytes of pending already known to hold no end
    std::optional<Emotion> carried;
};

// "[Happy] Nice to meet you!" → Happy and "Nice to meet you!"; the emotion is empty when the text does
// not start with a tag, and Neutral for a tag that names no emotion ("[excited]").
struct TaggedText {
    std::optional<Emotion> emotion;
    std::string text;
};
TaggedText SplitEmotionTag(std::string_view sentence);

}  // namespace velunora::server
