// Session: what the server told us about the signed-in learner — the balance and its price per minute,
// the learner state. Written by the after-login and home sequences and by turns (the balance after each).
#pragma once

#include "backend/Records.h"

namespace tutor {

struct Session {
    int balance = -1;  // credits; -1 until the first wallet answer
    float creditsPerMinute = 8.0f;
    LearnerState state;
};

}  // namespace tutor
