// What the host runs: the app's one top-level component, with the callbacks the platform gives it. An
// exception escaping a callback is logged as a warning and the app keeps running.
#pragma once

namespace engine {

class HostApp {
  public:
    virtual ~HostApp() = default;
    // Once, in the first frame, before the first Update.
    virtual void Start() {}
    // Every frame, after due tasks and HTTP polling, before scene updates, UI layout and rendering.
    virtual void Update() {}
    // When the window (the app) gains or loses the input focus.
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
};

}  // namespace engine
