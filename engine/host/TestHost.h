// A host without a window for headless tests: the test steps frames, sets the screen size, safe area,
// focus and microphone answer, sends deep links, and owns the clock (each frame advances the frame clock
// and the real-time clock by the frame delta, so waits on either are deterministic). Nothing is drawn.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/Host.h"

namespace engine {

class TestHost : public Host {
  public:
    // Screen of width × height pixels, the safe area the whole screen, frame delta 1/60 s; the frame
    // clock starts at zero and the real-time clock at 0 s.
    explicit TestHost(int width = 405, int height = 900);
    // Gives the real-time clock back to the steady clock.
    ~TestHost() override;

    void SetScreenSize(int width, int height);  // also resets the safe area to the whole screen
    void SetSafeArea(const Rect& area);
    void SetFrameDelta(double seconds) { frameDelta = seconds; }
    double FrameDeltaSeconds() const { return frameDelta; }
    // Moves the real-time clock on without running a frame.
    void AdvanceRealtime(double seconds) { realtime += seconds; }
    double RealtimeSeconds() const { return realtime; }

    void Step(int frames = 1);
    // Steps until done() holds, at most maxFrames; true when it held.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1000);

    // The window gaining or losing focus; the app hears of it in the next frame's platform events.
    void SetFocus(bool hasFocus) { pendingFocus = hasFocus; }
    // A deep link arriving from outside; delivered in the next frame.
    void SendDeepLink(std::string url) { ActivateDeepLink(std::move(url)); }
    void SetLaunchLink(std::string url) { SetLaunchUrl(std::move(url)); }
    void SetMicrophonePermission(bool granted) { microphone = granted; }
    bool HasMicrophonePermission() const override { return microphone; }
    // URLs the app asked to open in a browser, in order.
    const std::vector<std::string>& OpenedUrls() const { return openedUrls; }
    int FramesRun() const { return frames; }

  protected:
    double FrameDelta() override;
    void PollPlatformEvents() override;
    void Render() override {}
    void LaunchBrowser(const std::string& url) override { openedUrls.push_back(url); }

  private:
    double frameDelta = 1.0 / 60.0;
    double realtime = 0;
    bool microphone = true;
    std::optional<bool> pendingFocus;
    int frames = 0;
    std::vector<std::string> openedUrls;
};

}  // namespace engine
