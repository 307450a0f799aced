// CharacterProfile: one tutor persona — the name and persona text sent with chat requests, the default
// voice, and the per-emotion expressions and eyelid shapes the profile-driven avatar uses.
#pragma once

#include <string>
#include <vector>

#include "avatars/Emotion.h"

namespace tutor {

// One blend-shape weight on the 0..100 scale.
struct BlendWeight {
    std::string blendshape;
    float weight = 0;
};

struct ExpressionPreset {
    Emotion emotion = Emotion::Neutral;
    std::vector<BlendWeight> weights;
};

struct CharacterProfile {
    std::string displayName = "Vela";
    std::string persona = "Warm, patient and a little humorous.";
    std::string defaultVoiceId = "kokoro:af_heart";
    std::vector<ExpressionPreset> expressions;
    std::string blinkLeft = "eyeBlinkLeft";
    std::string blinkRight = "eyeBlinkRight";
};

}  // namespace tutor
