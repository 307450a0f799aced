// Where mixed sound goes, and the clock that says how much of it has gone out. The headless output is
// silent and its clock is the frame clock, so tests and offscreen runs are deterministic; the SDL output
// plays on the sound device and its clock counts the frames the device has consumed.
#pragma once

namespace engine {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Seconds of sound sent out since the output started (any thread).
    virtual double Clock() const = 0;
    virtual const char* Name() const = 0;
};

}  // namespace engine
