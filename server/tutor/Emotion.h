// The six emotions a tutor sentence can carry; the avatar shows the one of the sentence it is saying.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velunora::server {

enum class Emotion : std::int32_t {
    Neutral = 0,
    Happy = 1,
    Encouraging = 2,
    Thinking = 3,
    Surprised = 4,
    Concerned = 5
};

// "Neutral", "Happy", ... exactly as the wire carries them.
std::string_view EmotionName(Emotion emotion);
// The emotion with exactly that name; nothing for any other text.
std::optional<Emotion> EmotionFromName(std::string_view name);

}  // namespace velunora::server
