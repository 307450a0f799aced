/*
 * Converts emotions to names and back through one table indexed by the enum's value.
 */
#include "server/tutor/Emotion.h"

#include <array>

namespace velunora::server {
namespace {

// Order must match the enum's values, since both directions cast between index and Emotion.
constexpr std::array<std::string_view, 6> kNames = {"Neutral",  "Happy",     "Encouraging",
                                                    "Thinking", "Surprised", "Concerned"};

}  // namespace

std::string_view EmotionName(Emotion emotion) {
    return kNames.at(static_cast<std::size_t>(emotion));
}

std::optional<Emotion> EmotionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<Emotion>(i);
    }
    return std::nullopt;
}

}  // namespace velunora::server
