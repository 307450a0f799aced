// Rasterised glyphs of one font at one pixel size, packed into coverage-only (Alpha8) CPU textures that
// the renderer uploads.
// A page grows taller as glyphs arrive and a new page starts when it is full. Texel rectangles of glyphs
// already handed out never move, so a draw list built earlier in the frame stays valid after growth
// (draw lists address textures in texels, not in 0..1).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/io/Texture.h"

namespace engine {

class Font;
struct GlyphBitmap;

// Where a glyph lies in the atlas and how it sits on the pen position.
struct AtlasGlyph {
    TexturePtr page;   // null for a glyph without ink (nothing to draw)
    int x = 0, y = 0;  // texel position of the bitmap's top-left corner (rows counted from the top)
    int width = 0, height = 0;
    int left = 0, top = 0;  // offset of the bitmap from the pen on the baseline, y up, in pixels
};

class GlyphAtlas {
  public:
    // Subpixel pen positions rasterised separately: a glyph is drawn at one of these quarter pixels so
    // joined letters meet without seams while each still lands on whole pixels.
    static constexpr int SubpixelSteps = 4;
    static constexpr int PageWidth = 1024;
    static constexpr int MaxPageHeight = 1024;

    GlyphAtlas(const Font& font, int pixelSize);

    int PixelSize() const { return pixelSize; }
    // The glyph for c with the pen at subpixel step 0..SubpixelSteps-1; rasterised and packed on the first
    // request. The reference stays valid for the atlas' life.
    const AtlasGlyph& Get(char32_t c, int subpixelStep);
    const std::vector<TexturePtr>& Pages() const { return pages; }

  private:
    struct Shelf {
        int y, height, used;
    };
    struct Page {
        std::vector<Shelf> shelves;
        int bottom = 0;  // first row below the last shelf
    };
    AtlasGlyph Pack(const GlyphBitmap& bitmap);
    bool Place(std::size_t pageIndex, int w, int h, int& x, int& y);
    void Grow(std::size_t pageIndex, int neededHeight);

    const Font& font;
    int pixelSize;
    std::vector<TexturePtr> pages;
    std::vector<Page> layout;
    std::unordered_map<std::uint64_t, AtlasGlyph> glyphs;
};

}  // namespace engine
