// ConversationState: turn control's own state (TurnControl.cpp) — one turn at a time, how the last one
// ends, and the synthesiser's voice and note as last shown.
#pragma once

#include <string>

#include "conversation/ConvState.h"

namespace tutor {

struct ConversationState {
    bool busy = false;         // a turn runs
    bool interrupted = false;  // the learner cut the tutor off during this turn
    bool wasVoice = false;     // this turn began at the microphone
    ConvState afterTurn = ConvState::Idle;
    bool placementMode = false;

    std::string shownVoice;
    std::string shownNote;
};

}  // namespace tutor
