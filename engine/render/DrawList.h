// One frame of 2-D drawing as plain data: quads in screen pixels (origin bottom-left, y up), batched into
// commands that share a texture and a clip rectangle. The UI fills it, the renderer submits it.
//
// Texture coordinates are in texels of the command's texture, rows counted from the top of its pixel
// buffer, so atlases may grow without invalidating quads already added. A null texture draws the vertex
// colour alone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/Texture.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

namespace engine {

class Font;
struct Sprite;
struct TextLayout;

struct Rgba8 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    static Rgba8 From(Color c);
    constexpr bool operator==(const Rgba8&) const = default;
};

struct DrawVertex {
    float x, y;  // pixels
    float u, v;  // texels
    Rgba8 color;
    constexpr bool operator==(const DrawVertex&) const = default;
};

struct DrawCommand {
    TexturePtr texture;
    Rect clip;  // pixels; every command has one (the whole screen when nothing clips)
    std::uint32_t firstIndex = 0, indexCount = 0;
    std::uint32_t firstVertex = 0, vertexCount = 0;  // the vertices its indices refer to
};

// Border widths of a nine-sliced image: left, bottom, right, top.
struct Borders {
    float left = 0, bottom = 0, right = 0, top = 0;
};

class DrawList {
  public:
    // Starts a new frame for a screen of that pixel size (the outermost clip).
    void Reset(int screenWidth, int screenHeight);

    // Clipping for masks: quads added until the matching PopClip are cut to the intersection of every
    // pushed rectangle (pixels).
    void PushClip(const Rect& clip);
    void PopClip();
    const Rect& CurrentClip() const { return clips.back(); }

    // A rectangle showing the texel rectangle uv (x, y from the top-left, width and height in texels) of
    // texture, tinted by color. Skipped when it lies wholly outside the clip or is fully transparent.
    void AddQuad(const TexturePtr& texture, const Rect& rect, const Rect& uv, Rgba8 color);
    void AddRect(const Rect& rect, Rgba8 color) { AddQuad(nullptr, rect, {}, color); }

    // Nine-slice: the corners keep their size (screen borders in pixels), the edges stretch along one
    // axis and the centre along both. When the rect is smaller than two borders, both shrink in
    // proportion so that they meet.
    void AddNineSlice(const TexturePtr& texture, const Rect& rect, const Rect& uv, const Borders& uvBorders,
                      const Borders& screenBorders, Rgba8 color, bool fillCenter = true);

    // Texel rectangle of a sprite (whose own rectangle is measured from the texture's bottom-left).
    static Rect SpriteUv(const Sprite& sprite);

    // The glyphs of a layout made with `font` at `fontSize` units: a point p of the layout lands on pixel
    // origin + p × pixelsPerUnit. Glyphs are rasterised at fontSize × pixelsPerUnit pixels (up to
    // MaxGlyphPixels; larger text is scaled up from that size).
    void AddText(const TextLayout& layout, Font& font, float fontSize, float pixelsPerUnit, float originX,
                 float originY, Rgba8 color);
    static constexpr int MaxGlyphPixels = 256;

    const std::vector<DrawVertex>& Vertices() const { return vertices; }
    const std::vector<std::uint32_t>& Indices() const { return indices; }
    const std::vector<DrawCommand>& Commands() const { return commands; }
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }

    // Whether drawing this list would give the same pixels as drawing `shown` did when it was last
    // marked with MarkShown: the same quads, clips and textures, none of which changed its pixels since.
    // This is how a frame in which nothing changed is told apart, however the change was made (a field
    // written directly, a glyph added to an atlas, a sprite replaced).
    bool SamePicture(const DrawList& shown) const;
    // Remembers the textures' versions as drawn now.
    void MarkShown();

  private:
    void AddClippedQuad(const TexturePtr& texture, float x0, float y0, float x1, float y1, float u0, float v0,
                        float u1, float v1, Rgba8 color);
    DrawCommand& CommandFor(const TexturePtr& texture);

    std::vector<DrawVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawCommand> commands;
    std::vector<Rect> clips{Rect{}};
    std::vector<std::uint64_t> shownVersions;  // per command, as of MarkShown
    int screenWidth = 0, screenHeight = 0;
};

}  // namespace engine
