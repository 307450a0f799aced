// The motion rules the avatar kinds share: the scripted head gestures (Head), and the helpers for the
// exponential approach, the state mood, the lip-sync level, the vowel clock, blinking, head sway, facing
// the camera and relaxing T-posed arms. Angles are degrees; blend weights are 0..1 unless stated.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "avatars/Emotion.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace engine {
class AudioSource;
class Camera;
class Node;
}  // namespace engine

namespace tutor {

class AvatarMotion {
  public:
    static constexpr float ListeningSmile = 0.55f;
    static constexpr float IdleSmile = 0.18f;

    // Scripted head angles (x pitch/nod, y yaw/turn, z roll/tilt) for the state at `time` seconds with the
    // current lip-sync level `speech`: a loudness dip and slow roll while speaking, a nod every 3.4 s
    // while listening, nothing otherwise.
    static engine::Vector3 Head(AvatarState state, float time, float speech);
};

namespace motion {

float Clamp01(float v);
// value moved towards target at `rate` per second over dt seconds: value + (target - value) *
// clamp01(1 - e^(-rate * dt)).
float Approach(float value, float target, float rate, float dt);

// The standard state mood: Idle → Happy 0.18, Listening → Happy 0.55, Thinking → Thinking 0.8; Speaking
// leaves both alone.
void StandardMood(AvatarState state, Emotion& emotion, float& intensity);

// Root mean square of the voice's latest samples.size() output samples of channel 0, read into
// `samples`; 0 when there is no voice or it is not playing.
float VoiceLevel(engine::AudioSource* voice, std::span<float> samples);
bool IsPlaying(engine::AudioSource* voice);

// Advances the vowel clock by 7 * dt while the voice plays and returns the phase 0..4.
float VowelPhase(float& vowelClock, bool playing, float dt);

// What an avatar kind is told, kept the same way by all of them: the emotion with its intensity 0..1, and
// the state, whose standard mood is applied as it changes.
struct Mood {
    Emotion Expression = Emotion::Neutral;
    float Intensity = 1;
    AvatarState State = AvatarState::Idle;

    // The intensity is clamped to 0..1.
    void SetEmotion(Emotion emotion, float intensity);
    // The state, then its standard mood (StandardMood).
    void SetState(AvatarState state);
};

// How far the mouth is open (0..1) for the voice's loudness: eased at 22 per second towards
// clamp01(level × gain), the gain being the kind's own (how loud a voice opens the mouth fully).
struct LipSync {
    float Open = 0;
    float Follow(float level, float gain, float dt);
};

// One eyelid blink at a time: `t` is -1 between blinks.
struct Blinker {
    float Duration = 0.16f;
    float IntervalMin = 2, IntervalMax = 5;
    float NextBlink = 0;  // seconds on the frame clock
    float T = -1;

    // The first blink comes `delay` seconds after now (frame clock).
    void ScheduleFirst(float delay);
    // Advances to `now`; returns the closure 0..1 (0 between blinks).
    float Step(float now, float dt);
    // Whether the last Step was part of a blink (its final frame, which reopens the eye, included).
    bool Stepped = false;
};

// Head sway and gestures: Perlin sway of amplitude `amplitude` (degrees) plus `gesture` angles and
// `roll` extra degrees; returns rest * Euler(pitch, yaw, roll).
struct Sway {
    float RestAmplitude = 1, SpeakingAmplitude = 2.5f;
    float Rate1 = 0.5f, Rate2 = 0.4f;
    bool Gestures = true;
    float ThinkingTilt = 0;
    bool Roll = true;

    engine::Quaternion Target(engine::Quaternion rest, AvatarState state, float time, float mouthOpen) const;
    // Moves node's local rotation towards the target with factor dt * 3.
    void Apply(engine::Node& node, engine::Quaternion rest, AvatarState state, float time, float mouthOpen,
               float dt) const;
};

// Turns `model` half a circle about the vertical axis when `front` (an eye or the nose) lies behind
// `head` (larger world z), so that the face looks towards the camera at -z. True when it turned.
bool FaceCamera(engine::Node& model, const engine::Node& front, const engine::Node& head);

// Lets a T-posed arm hang: the upper arm's world rotation is pre-multiplied by the turn from its current
// direction (upper → lower) to straight down leaning outwards by `lean` along root's right (side +1
// left, -1 right).
void RelaxArm(const engine::Node& root, engine::Node& upper, const engine::Node& lower, float side,
              float lean);

// How a face kind frames its head: field of view (degrees), the camera's height above the head and its
// distance in front of it (metres), and the camera height to use when the model has no head.
struct HeadFraming {
    float fieldOfView;
    float lift;
    float distance;
    float fallbackHeight;
};

// Puts the camera square in front of the head (looking along +z), or at the fallback height in front of
// the origin when there is no head.
void FrameHead(engine::Camera& camera, const engine::Node* head, const HeadFraming& framing);

// The weight kept under name in an avatar's applied weights (first-use order); -1 when none is.
float WeightOf(std::span<const std::pair<std::string, float>> weights, std::string_view name);

// The first node below root (root included, inactive included, depth-first) with one of the names, tried
// in order.
engine::Node* FindAny(engine::Node& root, std::initializer_list<std::string_view> names);

// "(x, y, z)" with `decimals` decimals, as the diagnostic lines print vectors.
std::string Format(engine::Vector3 v, int decimals = 2);
std::string Format(float v, int decimals);

}  // namespace motion
}  // namespace tutor
