// The tutor's emotions and the avatar's activity states. The numbers are fixed: they travel in settings and
// logs, and the wire names are the enumerator names.
#pragma once

#include <cstdint>

namespace tutor {

enum class Emotion : std::int32_t { Neutral = 0, Happy = 1, Encouraging = 2, Thinking = 3, Surprised = 4, Concerned = 5 };

enum class AvatarState : std::int32_t { Idle = 0, Listening = 1, Thinking = 2, Speaking = 3 };

}  // namespace tutor
