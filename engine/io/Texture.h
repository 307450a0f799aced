// A texture as the app sees it: 8-bit pixels in CPU memory (RGBA, or coverage alone for glyph atlases)
// plus sampling settings. The renderer uploads it to the GPU on first use and again whenever `Version`
// changes; nothing here touches GL.
#pragma once

#include <cstdint>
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
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // Replaces the pixels (and the size); the renderer re-uploads on the next frame.
    void SetPixels(int w, int h, std::vector<std::uint8_t> rgba) {
        width = w;
        height = h;
        pixels = std::move(rgba);
        ++version;
    }
    // Direct access for writers that fill the buffer in place (glyph atlas, sprite generators); call
    // MarkChanged() afterwards.
    std::vector<std::uint8_t>& MutablePixels() { return pixels; }
    void MarkChanged() { ++version; }
    std::uint64_t Version() const { return version; }

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;

  private:
    int width;
    int height;
    PixelFormat format;
    std::vector<std::uint8_t> pixels;
    std::uint64_t version = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
