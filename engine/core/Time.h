// The two clocks. The frame clock advances once per frame by the host (it may be paused or stepped by a
// test); the real-time clock is wall time since start-up and is what real-time waits use.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Time {
  public:
    // Frame clock: seconds since start, as the sum of frame steps.
    static double SinceStart();
    // Seconds the current frame advanced the frame clock by.
    static double DeltaTime();
    static std::int64_t FrameCount();
    // Real-time clock: seconds since start-up, from a steady clock (or the source a test installed).
    static double Realtime();

    // Advances the frame clock; called by the host loop at the start of each frame (main thread).
    static void AdvanceFrame(double dt);
    // Replaces the real-time source (tests step it by hand); an empty function restores the steady clock.
    static void SetRealtimeSource(std::function<double()> source);
    // Resets the frame clock to zero (tests).
    static void ResetFrameClock();
};

}  // namespace engine
