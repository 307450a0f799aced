/*
 * Runs frames on demand. Each FrameDelta call moves the real-time clock along with the delta it
 * reports, and the constructor makes that clock the source for Time.
 */
#include "engine/host/TestHost.h"

#include "engine/core/Time.h"

namespace engine {

TestHost::TestHost(int width, int height) {
    SetScreen(width, height, Rect(0, 0, float(width), float(height)));
    Time::ResetFrameClock();
    Time::SetRealtimeSource([this] { return realtime; });
}

// The installed source captures this, so it has to go before the object does.
TestHost::~TestHost() {
    Time::SetRealtimeSource({});
}

void TestHost::SetScreenSize(int width, int height) {
    SetScreen(width, height, Rect(0, 0, float(width), float(height)));
}

void TestHost::SetSafeArea(const Rect& area) {
    SetScreen(ScreenWidth(), ScreenHeight(), area);
}

double TestHost::FrameDelta() {
    realtime += frameDelta;
    return frameDelta;
}

void TestHost::Step(int count) {
    for (int i = 0; i < count; ++i) {
        RunFrame();
        ++frames;
    }
}

bool TestHost::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step();
    }
    // One last look, since the final step may have fulfilled it; with maxFrames 0 this is the sole
    // check.
    return done();
}

void TestHost::PollPlatformEvents() {
    if (pendingFocus) ChangeFocus(*pendingFocus);
    pendingFocus.reset();
}

}  // namespace engine
