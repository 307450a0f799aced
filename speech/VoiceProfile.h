// VoiceProfile: the voice a synthesis is asked for. A plain record; the caller owns it.
#pragma once

#include <string>

namespace tutor {

struct VoiceProfile {
    std::string Id;        // the current character's default voice id; carried, never selected by
    std::string Language;  // "en" from the orchestrator; not read by the engines
    float Speed = 1;       // speaking-rate factor: 1 normal, greater faster
    bool Male = false;     // picks the male variant of a voice where one is installed
    int Speaker = -1;      // speaker of a multi-speaker voice; -1: the voice's own
};

}  // namespace tutor
