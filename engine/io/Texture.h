// A texture as the app sees it: 8-bit pixels in CPU memory (RGBA, or coverage alone for glyph atlases)
// plus sampling settings. The renderer uploads it to the GPU on first use and again whenever `Version`
// changes; nothing here touches GL. A texture that can make its pixels again (an image file decoded once
// more, a shape drawn again) may give up its CPU copy once the GPU holds it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class FilterMode : std::uint8_t { Point = 0, Bilinear = 1 };
enum class WrapMode : std::uint8_t { Repeat = 0, Clamp = 1 };
// Alpha8 is white ink of the given coverage: a quarter of the memory of RGBA for a glyph atlas, here and
// in the GPU's copy.
enum class PixelFormat : std::uint8_t { Rgba8 = 0, Alpha8 = 1 };

class Texture {
  public:
    Texture(int width, int height, PixelFormat format = PixelFormat::Rgba8)
        : width(width),
          height(height),
          format(format),
          pixels(std::size_t(width) * height * BytesPerPixel(format), 0) {}

    int Width() const { return width; }
    int Height() const { return height; }
    PixelFormat Format() const { return format; }
    static int BytesPerPixel(PixelFormat f) { return f == PixelFormat::Alpha8 ? 1 : 4; }
    // Row-major in the texture's format (RGBA, or one coverage byte per pixel), first row at the top.
    // Made again first when the CPU copy was released (empty, with a warning, when that fails).
    const std::vector<std::uint8_t>& Pixels() const;
    // Replaces the pixels (and the size); the renderer re-uploads on the next frame.
    void SetPixels(int w, int h, std::vector<std::uint8_t> rgba);
    // Direct access for writers that fill the buffer in place (glyph atlas, sprite generators); call
    // MarkChanged() afterwards.
    std::vector<std::uint8_t>& MutablePixels();
    void MarkChanged() { ++version; }
    std::uint64_t Version() const { return version; }

    // Pixels of the given size that are made only when first read (normally by the renderer, on the
    // first draw), and given up again once uploaded: a generated texture that is never drawn costs its
    // size and nothing more.
    void SetPixelsLater(int w, int h, std::function<std::vector<std::uint8_t>()> make);
    // How to make the current pixels again (same size and format). Set it after the pixels are in
    // place; writing the pixels afterwards (SetPixels, MutablePixels) forgets it, since they are then
    // the only copy.
    void SetRemake(std::function<std::vector<std::uint8_t>()> remake);
    // Frees the CPU copy when it can be made again (otherwise keeps it); the renderer does this once the
    // GPU holds the pixels.
    void ReleasePixels();
    bool HoldsPixels() const { return !released; }

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;

  private:
    int width;
    int height;
    PixelFormat format;
    mutable std::vector<std::uint8_t> pixels;
    mutable bool released = false;
    std::function<std::vector<std::uint8_t>()> remake;
    std::uint64_t version = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
