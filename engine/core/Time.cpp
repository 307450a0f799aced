/*
 * Keeps both clocks in one static object built on first use, which is also when the real-time
 * clock starts counting. Frame values are read and written without a lock and so belong to one
 * thread, while the real-time source is guarded by a mutex.
 */
#include "engine/core/Time.h"

#include <chrono>
#include <mutex>

namespace engine {
namespace {

struct Clocks {
    double sinceStart = 0;
    double delta = 0;
    std::int64_t frames = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::function<double()> realtimeSource;
    std::mutex realtimeMutex;  // workers may read the real-time clock
};

Clocks& State() {
    static Clocks clocks;
    return clocks;
}

}  // namespace

double Time::SinceStart() {
    return State().sinceStart;
}
double Time::DeltaTime() {
    return State().delta;
}
std::int64_t Time::FrameCount() {
    return State().frames;
}

double Time::Realtime() {
    auto& s = State();
    std::lock_guard lock(s.realtimeMutex);
    // The source runs with the mutex held, so it must not call back into Realtime or
    // SetRealtimeSource.
    if (s.realtimeSource) return s.realtimeSource();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
}

void Time::AdvanceFrame(double dt) {
    auto& s = State();
    // A negative step counts as zero: the frame is still counted but SinceStart does not move
    // back.
    s.delta = dt < 0 ? 0 : dt;
    s.sinceStart += s.delta;
    ++s.frames;
}

void Time::SetRealtimeSource(std::function<double()> source) {
    auto& s = State();
    std::lock_guard lock(s.realtimeMutex);
    s.realtimeSource = std::move(source);
}

void Time::ResetFrameClock() {
    auto& s = State();
    s.sinceStart = 0;
    s.delta = 0;
    s.frames = 0;
}

}  // namespace engine
