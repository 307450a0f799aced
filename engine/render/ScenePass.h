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
};

}  // namespace engine
