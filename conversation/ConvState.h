// What the conversation screen shows. The first four numbers equal AvatarState's.
#pragma once

#include <cstdint>

namespace tutor {

enum class ConvState : std::int32_t {
    Idle = 0,
    Listening = 1,
    Thinking = 2,
    Speaking = 3,
    Interrupted = 4,
    NoHear = 5,
    Typing = 6,
};

}  // namespace tutor
