// Reads the emotion tag of a streamed sentence.
#pragma once

#include <string_view>

#include "avatars/Emotion.h"

namespace tutor {

class EmotionParser {
  public:
    // The emotion named by text, ignoring letter case; Neutral for anything else, empty included.
    static Emotion Parse(std::string_view text);
};

}  // namespace tutor
