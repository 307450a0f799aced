// VoiceSpec: one on-device voice as the plugin knows it: its family, its model directory under models/,
// the speaker within it and a factor on the asked speed.
#pragma once

#include <string>

namespace tutor {

struct VoiceSpec {
    std::string Kind;  // plugin voice family: "kitten", "piper" or "kokoro"
    std::string Dir;   // model directory name under models/
    int Speaker = 0;
    float Speed = 1;  // multiplied into the requested speed
};

}  // namespace tutor
