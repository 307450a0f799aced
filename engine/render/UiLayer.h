// The UI drawn once into a picture of its own and laid over each frame, for frames in which only the 3-D
// stage moves: laying a finished picture over the frame costs the rasteriser a fraction of drawing
// every quad and glyph of the UI again. Its pixels are premultiplied, as the UI pass draws them, so
// laying them over gives what drawing the UI there would. Main thread, GL context current.
#pragma once

#include <memory>

namespace engine {

class GlProgram;

class UiLayer {
  public:
    // Compiles its program; throws std::runtime_error("render: ...") when the context cannot.
    UiLayer();
    ~UiLayer();
    UiLayer(const UiLayer&) = delete;
    UiLayer& operator=(const UiLayer&) = delete;

    // Binds the layer, sized widthPx × heightPx, as the framebuffer and clears it to transparent: the UI
    // pass that follows draws into it.
    void BeginDraw(int widthPx, int heightPx);
    // Whether the layer holds a UI drawn at that size.
    bool HoldsPicture(int widthPx, int heightPx) const {
        return drawn && width == widthPx && height == heightPx;
    }
    // Lays the layer over the bound framebuffer, pixel for pixel.
    void Composite() const;

  private:
    std::unique_ptr<GlProgram> program;
    unsigned texture = 0, framebuffer = 0, vertexArray = 0, vertexBuffer = 0;
    int width = 0, height = 0;
    bool drawn = false;
};

}  // namespace engine
