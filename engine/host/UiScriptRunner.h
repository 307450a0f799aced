// Runs a UiScript against a host, one step after another across frames: pointer and text input go
// through the host's input queue like real input. A step whose node never appears ends the app with
// exit code 1 and a message naming the line; the end of the script (or quit) ends it with 0.
#pragma once

#include <string>

#include "engine/core/Task.h"
#include "engine/host/UiScript.h"

namespace engine {

class Host;
class RectTransform;

class UiScriptRunner {
  public:
    UiScriptRunner(Host& host, UiScript script);

    // Starts the steps; they go on in the frames that follow (main thread).
    void Start();
    bool IsDone() const { return done; }
    bool Failed() const { return !error.empty(); }
    // The failure message, empty while none.
    const std::string& Error() const { return error; }

  private:
    Task<void> Run();
    Task<bool> WaitFor(const UiStep& step);
    // The step's node: the PATH's first match, or its Nth for PATH[N]; null when there is none (yet).
    RectTransform* Resolve(const UiStep& step) const;
    Task<bool> WaitForText(const UiStep& step);
    void Fail(const UiStep& step, const std::string& why);

    Host& host;
    UiScript script;
    Task<void> running;
    bool done = false;
    std::string error;
};

}  // namespace engine
