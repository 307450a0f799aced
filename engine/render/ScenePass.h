// The 3-D part of a frame, drawn after the clear and before the UI: one implementation renders every
// enabled camera into its viewport through Renderer::BeginCamera. The renderer knows nothing of scenes.
#pragma once

namespace engine {

class Renderer;

class ScenePass {
  public:
    virtual ~ScenePass() = default;
    // Draws into the current frame of widthPx × heightPx (main thread, GL context current).
    virtual void Render(Renderer& renderer, int widthPx, int heightPx) = 0;
    // Whether the next Render would draw anything other than the last one did. A pass that cannot tell
    // says yes, and is drawn in every frame the host draws.
    virtual bool Changed() { return true; }
    // Whether the pass shows any of its scene's content (an enabled camera that draws something; a
    // camera that only clears does not count): while it does, that content is on screen and animates,
    // so the host keeps running frames.
    virtual bool IsShowing() const { return true; }
};

}  // namespace engine
