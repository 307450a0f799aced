#include "engine/text/GlyphAtlas.h"

#include <algorithm>

#include "engine/text/Font.h"

namespace engine {

namespace {

constexpr int Padding = 1;  // empty texels around each glyph so bilinear sampling never bleeds
constexpr int InitialPageHeight = 64;

}  // namespace

GlyphAtlas::GlyphAtlas(const Font& f, int size) : font(f), pixelSize(size) {}

const AtlasGlyph& GlyphAtlas::Get(char32_t c, int subpixelStep) {
    subpixelStep = std::clamp(subpixelStep, 0, SubpixelSteps - 1);
    std::uint64_t key = (std::uint64_t(c) << 8) | std::uint64_t(subpixelStep);
    auto it = glyphs.find(key);
    if (it != glyphs.end()) return it->second;
    GlyphBitmap bitmap = font.Rasterize(c, pixelSize, float(subpixelStep) / SubpixelSteps);
    return glyphs.emplace(key, Pack(bitmap)).first->second;
}

AtlasGlyph GlyphAtlas::Pack(const GlyphBitmap& bitmap) {
    AtlasGlyph glyph;
    glyph.width = bitmap.width;
    glyph.height = bitmap.height;
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    if (bitmap.width == 0 || bitmap.height == 0) return glyph;

    int w = bitmap.width + 2 * Padding, h = bitmap.height + 2 * Padding;
    int x = 0, y = 0;
    std::size_t pageIndex = pages.empty() ? 0 : pages.size() - 1;
    if (pages.empty() || !Place(pageIndex, w, h, x, y)) {
        // A glyph wider than a page gets a page as wide as itself.
        int width = std::max(PageWidth, w);
        int height = std::max(InitialPageHeight, h);
        pages.push_back(std::make_shared<Texture>(width, height, PixelFormat::Alpha8));
        layout.emplace_back();
        pageIndex = pages.size() - 1;
        Place(pageIndex, w, h, x, y);
    }

    Texture& page = *pages[pageIndex];
    std::vector<std::uint8_t>& pixels = page.MutablePixels();
    for (int row = 0; row < bitmap.height; ++row) {
        for (int col = 0; col < bitmap.width; ++col) {
            std::size_t texel = std::size_t(y + Padding + row) * page.Width() + (x + Padding + col);
            pixels[texel] = bitmap.coverage[std::size_t(row) * bitmap.width + col];
        }
    }
    page.MarkChanged();
    glyph.page = pages[pageIndex];
    glyph.x = x + Padding;
    glyph.y = y + Padding;
    return glyph;
}

// Shelf packing: the shelf that wastes the least height, else a new shelf under the last one (growing the
// page up to its maximum height).
bool GlyphAtlas::Place(std::size_t pageIndex, int w, int h, int& x, int& y) {
    Page& page = layout[pageIndex];
    int pageWidth = pages[pageIndex]->Width();
    Shelf* best = nullptr;
    for (Shelf& shelf : page.shelves) {
        if (shelf.height >= h && pageWidth - shelf.used >= w &&
            (best == nullptr || shelf.height < best->height)) {
            best = &shelf;
        }
    }
    // A shelf much taller than the glyph would waste the page; open a fitting one while there is room.
    bool roomBelow = page.bottom + h <= std::max(MaxPageHeight, pages[pageIndex]->Height());
    if (best != nullptr && (best->height <= h + h / 2 || !roomBelow)) {
        x = best->used;
        y = best->y;
        best->used += w;
        return true;
    }
    if (!roomBelow || w > pageWidth) return false;
    if (page.bottom + h > pages[pageIndex]->Height()) Grow(pageIndex, page.bottom + h);
    page.shelves.push_back({page.bottom, h, w});
    x = 0;
    y = page.bottom;
    page.bottom += h;
    return true;
}

// Taller page, same width: rows are appended at the bottom so every texel keeps its coordinates.
void GlyphAtlas::Grow(std::size_t pageIndex, int neededHeight) {
    Texture& page = *pages[pageIndex];
    int height = page.Height();
    while (height < neededHeight)
        height *= 2;
    height = std::min(height, std::max(MaxPageHeight, neededHeight));
    std::vector<std::uint8_t> pixels = page.Pixels();
    pixels.resize(std::size_t(page.Width()) * height, 0);
    page.SetPixels(page.Width(), height, std::move(pixels));
}

}  // namespace engine
