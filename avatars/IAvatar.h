// IAvatar: the small contract every kind of tutor character offers the conversation. The conversation
// sets a state and an emotion and plays the tutor's speech on Voice(); the avatar derives lip movement,
// blinking, head motion and expressions from those by itself every frame.
#pragma once

#include "avatars/Emotion.h"
#include "engine/audio/AudioSource.h"

namespace tutor {

class IAvatar {
public:
    virtual ~IAvatar() = default;

    // The emotion to show and its strength; kinds clamp intensity to 0..1 (the robot ignores it).
    virtual void SetEmotion(Emotion emotion, float intensity) = 0;
    // The conversation state; most kinds also take on the state's mood.
    virtual void SetState(AvatarState state) = 0;
    // The audio source the tutor's speech plays on, and whose output drives lip-sync. The tutor counts as
    // speaking exactly while it plays.
    virtual engine::AudioSource* Voice() = 0;
};

}  // namespace tutor
