/*
 * Holds the motion arithmetic for avatars: easing, voice loudness, blinking, head sway, and the
 * posing and camera set-up of a model. In a frame, VoiceLevel measures the sound, LipSync::Follow
 * smooths it into a mouth opening, and Sway::Apply takes that opening to move the head. Mood,
 * LipSync and Blinker carry state from one frame to the next, whereas Sway keeps none and eases
 * from the node's present rotation. Times are in seconds, and the caller passes in the current
 * time and the frame's length.
 */
#include "avatars/AvatarMotion.h"

#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"

namespace tutor {

using engine::Quaternion;
using engine::Vector3;

namespace {
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float NodPeriod = 3.4f;
constexpr float NodWindow = 0.9f;
}  // namespace

// Gives the gesture for a state as pitch, yaw and roll in degrees, which Sway::Target adds to its
// noise. Speaking pitches the head by up to 2.2 with the mouth opening. Idle and Thinking have no
// gesture.
Vector3 AvatarMotion::Head(AvatarState state, float t, float speech) {
    switch (state) {
        case AvatarState::Speaking:
            return {motion::Clamp01(speech) * 2.2f, 0, std::sin(0.5f * t) * 1.2f};
        case AvatarState::Listening: {
            // Time since the current nod period began. At t = 7.1 two periods (6.8) have passed,
            // so a = 0.3 and a nod is under way; at t = 8, a = 1.2 is past the window and the
            // pitch stays 0.
            float a = std::clamp(t - std::floor(t / NodPeriod) * NodPeriod, 0.0f, NodPeriod);
            float nod = 0;
            if (a < NodWindow) {
                float u = (a / NodWindow) * Pi;
                // Both sines are 0 at either end of the window, so the nod starts and stops
                // without a jump. Together they give one large swing and then a small one the
                // other way. At a = 0.3 the pitch is about 3.9 degrees.
                nod = (0.5f * std::sin(u) + 0.5f * std::sin(2 * u)) * 4.5f;
            }
            // The constant 3 keeps the head tilted while listening, with the roll moving between
            // 0.5 and 5.5 degrees.
            return {nod, std::sin(0.23f * t) * 1.5f, std::sin(0.35f * t) * 2.5f + 3};
        }
        case AvatarState::Idle:
        case AvatarState::Thinking:
            break;
    }
    return {0, 0, 0};
}

namespace motion {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The exponential makes the easing independent of the frame rate: two steps of half the length end
// where one full step does. With a dt of 0 the value stays put.
float Approach(float value, float target, float rate, float dt) {
    return value + (target - value) * Clamp01(1 - std::exp(-rate * dt));
}

// Speaking changes neither value, so the expression from before carries on through the speech.
void StandardMood(AvatarState state, Emotion& emotion, float& intensity) {
    switch (state) {
        case AvatarState::Idle:
            emotion = Emotion::Happy;
            intensity = AvatarMotion::IdleSmile;
            break;
        case AvatarState::Listening:
            emotion = Emotion::Happy;
            intensity = AvatarMotion::ListeningSmile;
            break;
        case AvatarState::Thinking:
            emotion = Emotion::Thinking;
            intensity = 0.8f;
            break;
        case AvatarState::Speaking:
            break;
    }
}

bool IsPlaying(engine::AudioSource* voice) {
    return voice != nullptr && voice->IsPlaying();
}

// Returns the root mean square of the current output on channel 0, with samples as the caller's
// scratch buffer. A sine of amplitude 0.5 gives about 0.35. No voice, a stopped voice or an empty
// buffer gives 0.
float VoiceLevel(engine::AudioSource* voice, std::span<float> samples) {
    if (!IsPlaying(voice) || samples.empty()) return 0;
    voice->GetOutputData(samples, 0);
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return float(std::sqrt(sum / double(samples.size())));
}

// The clock runs at 7 a second, so each of the four vowels lasts about 0.14 s. It stands still
// between utterances, and the next one resumes the cycle where it stopped.
float VowelPhase(float& vowelClock, bool playing, float dt) {
    if (playing) vowelClock += 7 * dt;
    return std::clamp(std::fmod(vowelClock, 4.0f), 0.0f, 4.0f);
}

void Mood::SetEmotion(Emotion emotion, float intensity) {
    Expression = emotion;
    Intensity = Clamp01(intensity);
}

void Mood::SetState(AvatarState state) {
    State = state;
    StandardMood(state, Expression, Intensity);
}

// The rate of 22 closes about 31% of the gap each frame at 60 frames a second, quick enough to
// follow syllables while hiding jitter.
float LipSync::Follow(float level, float gain, float dt) {
    Open = Approach(Open, Clamp01(level * gain), 22, dt);
    return Open;
}

// The -1 tells a missing name from one whose weight is 0.
float WeightOf(std::span<const std::pair<std::string, float>> weights, std::string_view name) {
    for (const auto& [n, w] : weights)
        if (n == name) return w;
    return -1;
}

// Counts from engine::Time::SinceStart(), so the now given to Step must come from the same clock.
void Blinker::ScheduleFirst(float delay) {
    NextBlink = float(engine::Time::SinceStart()) + delay;
}

// A negative T means no blink is running; otherwise T goes from 0 to 1 over Duration. The closure
// is half a sine wave, fully shut at T = 0.5. Stepped is also true on the frame that ends a blink.
float Blinker::Step(float now, float dt) {
    if (T < 0 && now >= NextBlink) T = 0;
    Stepped = T >= 0;
    if (T < 0) return 0;
    T += dt / Duration;
    float closure = std::sin(Clamp01(T) * Pi);
    // The next interval counts from the end of this blink. A frame as long as Duration starts and
    // ends the blink in one step and returns 0.
    if (T >= 1) {
        T = -1;
        NextBlink = now + engine::Random::Range(IntervalMin, IntervalMax);
        return 0;
    }
    return closure;
}

Quaternion Sway::Target(Quaternion rest, AvatarState state, float time, float mouthOpen) const {
    float a = state == AvatarState::Speaking ? SpeakingAmplitude : RestAmplitude;
    // Pitch and yaw read the noise along different axes, so they wander separately. With a = 2, a
    // noise value of 0.75 adds 1 degree and 0.5 adds nothing.
    float s1 = engine::PerlinNoise(time * Rate1, 0);
    float s2 = engine::PerlinNoise(0, time * Rate2);
    Vector3 m = Gestures ? AvatarMotion::Head(state, time, mouthOpen) : Vector3{};
    float pitch = 2 * a * (s1 - 0.5f) + m.x;
    float yaw = 2 * a * (s2 - 0.5f) + m.y;
    float roll = m.z + (state == AvatarState::Thinking ? ThinkingTilt : 0);
    // The offset is applied in the rest pose's own axes. With Roll off, both the gesture's roll
    // and the thinking tilt are dropped.
    return rest * Quaternion::Euler(pitch, yaw, Roll ? roll : 0);
}

// Moves only part of the way each frame, about 5% at 60 frames a second, so a change of state does
// not jerk the head.
void Sway::Apply(engine::Node& node, Quaternion rest, AvatarState state, float time, float mouthOpen,
                 float dt) const {
    node.LocalRotation = Quaternion::Slerp(node.LocalRotation, Target(rest, state, time, mouthOpen), dt * 3);
}

// FrameHead puts the camera on the negative z side, so a front point with a larger z than the head
// means the model faces away and is turned half round the vertical axis. Returns whether it was
// turned.
bool FaceCamera(engine::Node& model, const engine::Node& front, const engine::Node& head) {
    if (front.Position().z - head.Position().z <= 0) return false;
    model.SetRotation(Quaternion::Euler(0, 180, 0) * model.Rotation());
    return true;
}

// Swings the upper bone so that the line to the lower one points down, leaning sideways along the
// root's right axis by side times lean. The rotation multiplies from the left because both
// directions are in world space.
void RelaxArm(const engine::Node& root, engine::Node& upper, const engine::Node& lower, float side,
              float lean) {
    auto normalised = [](Vector3 v) { return v.Magnitude() <= 1e-5f ? Vector3{} : v.Normalized(); };
    Vector3 d = normalised(lower.Position() - upper.Position());
    Vector3 g = normalised(Vector3{0, -1, 0} + root.Right() * (side * lean));
    upper.SetRotation(Quaternion::FromToRotation(d, g) * upper.Rotation());
}

// The order of names decides, not the order of nodes: a later name is tried only when no node has
// an earlier one.
engine::Node* FindAny(engine::Node& root, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (engine::Node* n = root.Find(name)) return n;
    return nullptr;
}

std::string Format(float v, int decimals) {
    char buf[48];
    // A value that rounds to zero prints as 0, not -0.
    if (std::fabs(v) < 0.5f * std::pow(10.0f, float(-decimals))) v = 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
    return buf;
}

std::string Format(Vector3 v, int decimals) {
    return "(" + Format(v.x, decimals) + ", " + Format(v.y, decimals) + ", " + Format(v.z, decimals) + ")";
}

// The camera is left unrotated and set back along z. A head at (0, 1.6, 0) with a lift of 0.02 and
// a distance of 1.85 puts it at (0, 1.62, -1.85).
void FrameHead(engine::Camera& camera, const engine::Node* head, const HeadFraming& framing) {
    camera.FieldOfView = framing.fieldOfView;
    camera.NearClipPlane = 0.05f;
    camera.FarClipPlane = 20;
    engine::Node& cam = camera.GetNode();
    cam.SetRotation(engine::Quaternion::Identity());
    if (head) {
        engine::Vector3 h = head->Position();
        cam.SetPosition({h.x, h.y + framing.lift, h.z - framing.distance});
    } else {
        cam.SetPosition({0, framing.fallbackHeight, -framing.distance});
    }
}

}  // namespace motion
}  // namespace tutor
