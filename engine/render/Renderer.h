// The OpenGL ES 3.0 renderer. A frame is: clear to the background colour, the 3-D pass (one camera
// viewport after another), then the UI draw list on top. Needs a current GL ES 3.0 context for its whole
// life; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/GpuTextures.h"

namespace engine {

class DrawList;
class GlProgram;
class ScenePass;
class UiLayer;

// A camera's share of the screen, as the 3-D pass asks for it.
struct CameraView {
    Rect viewport{0, 0, 1, 1};        // normalised, from the bottom-left
    std::optional<Color> clearColor;  // none: keep what is already there
    bool clearDepth = true;
};

// Pixel rectangle, origin bottom-left.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

class Renderer {
  public:
    // Compiles the shaders; throws std::runtime_error("render: ...") when the context cannot run them.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Drawn between the clear and the UI; null for none. Not owned.
    void SetScenePass(ScenePass* pass) { scenePass = pass; }
    ScenePass* GetScenePass() const { return scenePass; }

    // One whole frame of widthPx × heightPx into the target (below). ui may be null. Waits first until
    // the GPU has finished the frame before the last EndFrame. uiUnchanged says that ui draws what it
    // drew last frame: while the 3-D pass shows, the UI is then laid over from its layer instead of
    // being drawn again.
    void RenderFrame(int widthPx, int heightPx, Color background, const DrawList* ui,
                     bool uiUnchanged = false);
    // Marks the end of a presented frame. At most one frame is ever queued behind the one being drawn:
    // llvmpipe, left to queue frames, keeps growing its memory for as long as the picture moves.
    void EndFrame();

    // Where frames are drawn: the context's own framebuffer (the default), or a picture of the given size
    // kept by the renderer, for a screen whose shape the window's surface cannot take (a portrait screen
    // on a landscape surface). ReadPixels and Screenshot read the target.
    void UseWindowTarget();
    void UsePictureTarget(int widthPx, int heightPx);
    bool DrawsToPicture() const { return pictureFbo != 0; }
    // Shows the picture on the window's surface of surfaceW × surfaceH: scaled to fit into dest, the
    // rest black.
    void PresentPicture(const PixelRect& dest, int surfaceW, int surfaceH);

    // The steps of a frame, for the 3-D pass and for tests.
    void Clear(int widthPx, int heightPx, Color background);
    // Sets the viewport (and a scissor) to the camera's share and clears it as asked; returns the pixels.
    PixelRect BeginCamera(const CameraView& view);
    // Back to the whole frame, no scissor.
    void EndCamera();
    void DrawUi(const DrawList& list);

    // GL name of texture's GPU copy, uploading it when new or changed (white for null).
    unsigned TextureId(const TexturePtr& texture) { return textures.Get(texture); }
    const GpuTextures& Textures() const { return textures; }
    // GL draw calls the last DrawUi made.
    int LastUiDrawCalls() const { return uiDrawCalls; }

    // Waits until the GPU has finished the frame (benchmarks).
    void Finish();
    // The frame's pixels as RGBA rows from the top; alpha forced to opaque.
    std::vector<std::uint8_t> ReadPixels() const;
    // Writes the current frame as a PNG (creating its folder); throws IoError when it cannot be written.
    void Screenshot(const std::filesystem::path& path) const;

    // Pixel viewport of a normalised one on a widthPx × heightPx frame (edges rounded to whole pixels).
    static PixelRect ViewportPixels(const Rect& normalised, int widthPx, int heightPx);

  private:
    static constexpr int TextureSlots = 8;  // the UI shader's samplers
    struct Batch {
        std::array<TexturePtr, TextureSlots> textures;
        int textureCount = 0;
        Rect clip;
        std::uint32_t firstIndex = 0, indexCount = 0;
    };

    std::unique_ptr<GlProgram> uiProgram;
    int screenSizeUniform = -1, texelScaleUniform = -1;
    unsigned vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, slotBuffer = 0;
    std::size_t vertexCapacity = 0, indexCapacity = 0, slotCapacity = 0;  // bytes
    std::vector<std::uint8_t> slots;  // per vertex: its texture's slot in its batch
    std::vector<Batch> batches;
    GpuTextures textures;
    ScenePass* scenePass = nullptr;
    std::unique_ptr<UiLayer> uiLayer;  // while the 3-D pass shows
    int frameWidth = 0, frameHeight = 0;
    void* lastFrameFence = nullptr;  // GLsync of the last EndFrame
    unsigned pictureFbo = 0, pictureColor = 0, pictureDepth = 0;
    int pictureWidth = 0, pictureHeight = 0;
    std::uint64_t frames = 0;
    int uiDrawCalls = 0;
};

}  // namespace engine
