// The 3-D pass over a Scene: every enabled camera in depth order draws into its viewport (clearing colour
// and depth as its flags say) the active, enabled renderers its culling mask selects, posed on the CPU
// (blend shapes, then skinning), lit by the scene's first directional light with a soft ambient term.
// Opaque and cut-out surfaces draw first, blended ones after. It knows when the scene changed since it
// last drew (SceneSignature), so the host draws a still stage only once. Main thread, GL context current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/render/ScenePass.h"

namespace engine {

class GlProgram;
class Scene;
class Camera;
class Renderable;

class SceneRenderer : public ScenePass {
  public:
    // Compiles its program when a camera first has something to draw: that Render throws
    // std::runtime_error("render: ...") when the context cannot.
    explicit SceneRenderer(Scene& scene);
    ~SceneRenderer() override;

    void Render(Renderer& renderer, int widthPx, int heightPx) override;
    bool Changed() override;
    bool IsShowing() const override;
    // Renderers drawn in the last frame (all cameras).
    int LastDrawnRenderers() const { return drawn; }
    // Whether the shader program has been made (only once something was drawn).
    bool HasProgram() const { return program != nullptr; }

  private:
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    // The GL buffers of one renderable's draw: a camera's i-th renderable uses slot i, so no buffer is
    // rewritten while an earlier draw of the same frame still reads it.
    struct Slot {
        unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        std::size_t vertexCapacity = 0, indexCapacity = 0;  // bytes
        std::uint64_t posed = 0;                            // the poseStamp its buffers were filled for
    };
    Slot& SlotAt(std::size_t index);
    void UseProgram();
    void DrawCamera(Renderer& renderer, const Camera& camera, int widthPx, int heightPx);
    void Draw(Renderer& renderer, const Renderable& r, Slot& slot, bool blendedPass);

    Scene& scene;
    std::unique_ptr<GlProgram> program;
    int viewProjUniform = -1, colorUniform = -1, textureUniform = -1, lightDirUniform = -1,
        lightColorUniform = -1, litUniform = -1, cutoffUniform = -1, ambientUniform = -1;
    std::vector<Slot> slots;
    std::uint64_t poseStamp = 0;
    std::vector<Vector3> positions, normals;
    std::vector<Vertex> vertices;
    int drawn = 0;
    std::uint64_t drawnSignature = 0;
    bool everDrawn = false;
};

}  // namespace engine
