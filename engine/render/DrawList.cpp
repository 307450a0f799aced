/*
 * Collects quads, nine-slices and text into shared vertex and index arrays, plus commands that
 * each cover a run of quads with one texture and clip. Reset() starts a picture with the whole
 * screen as the bottom clip; everything drawn afterwards passes through AddClippedQuad(), which
 * uses the top of the clip stack. Once a picture is on screen, MarkShown() stores its texture
 * versions, and a newer list's SamePicture() compares itself with that one. Screen y grows upwards
 * while texture v grows downwards, so the code flips between them in several places.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/io/Sprite.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextGenerator.h"

namespace engine {

Rgba8 Rgba8::From(Color c) {
    auto to8 = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
}

void DrawList::Reset(int width, int height) {
    vertices.clear();
    indices.clear();
    commands.clear();
    clips.assign(1, Rect(0, 0, float(width), float(height)));
    screenWidth = width;
    screenHeight = height;
}

// Called on the new list with the displayed one as argument. The displayed list needs MarkShown()
// after its last command, or the size test reports a difference. The version test catches a
// texture whose content changed behind the same pointer.
bool DrawList::SamePicture(const DrawList& shown) const {
    if (screenWidth != shown.screenWidth || screenHeight != shown.screenHeight) return false;
    if (commands.size() != shown.commands.size() || shown.shownVersions.size() != shown.commands.size())
        return false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand &a = commands[i], &b = shown.commands[i];
        if (a.texture != b.texture || !(a.clip == b.clip) || a.firstIndex != b.firstIndex ||
            a.indexCount != b.indexCount || a.firstVertex != b.firstVertex || a.vertexCount != b.vertexCount)
            return false;
        if (a.texture && a.texture->Version() != shown.shownVersions[i]) return false;
    }
    return vertices == shown.vertices && indices == shown.indices;
}

void DrawList::MarkShown() {
    shownVersions.resize(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i)
        shownVersions[i] = commands[i].texture ? commands[i].texture->Version() : 0;
}

// Intersecting with the current top means a nested clip can only narrow its parent, never reach
// outside it.
void DrawList::PushClip(const Rect& clip) {
    clips.push_back(Rect::Intersect(clips.back(), clip));
}

void DrawList::PopClip() {
    // The screen clip at the bottom stays, so clips.back() remains valid after a surplus pop.
    if (clips.size() > 1) clips.pop_back();
}

DrawCommand& DrawList::CommandFor(const TexturePtr& texture) {
    const Rect& clip = clips.back();
    // Only the last command may be extended, which keeps the drawing order: textures A, B, A give
    // three commands, not two.
    if (commands.empty() || commands.back().texture != texture || !(commands.back().clip == clip)) {
        DrawCommand command;
        command.texture = texture;
        command.clip = clip;
        command.firstIndex = std::uint32_t(indices.size());
        command.firstVertex = std::uint32_t(vertices.size());
        commands.push_back(std::move(command));
    }
    return commands.back();
}

void DrawList::AddClippedQuad(const TexturePtr& texture, float x0, float y0, float x1, float y1, float u0,
                              float v0, float u1, float v1, Rgba8 color) {
    // (x0, y0) is the bottom-left corner and samples (u0, v1); v grows downwards in the texture.
    const Rect& clip = clips.back();
    if (color.a == 0 || x1 <= x0 || y1 <= y0) return;
    // Drops only quads wholly outside the clip; one that overlaps it partly is stored uncut, and
    // its command carries the clip rectangle.
    if (x1 <= clip.x || x0 >= clip.xMax() || y1 <= clip.y || y0 >= clip.yMax()) return;
    // Must run before the vertices are added, since a new command takes its first index and vertex
    // from the current array sizes.
    DrawCommand& command = CommandFor(texture);
    auto base = std::uint32_t(vertices.size());
    vertices.push_back({x0, y0, u0, v1, color});
    vertices.push_back({x1, y0, u1, v1, color});
    vertices.push_back({x1, y1, u1, v0, color});
    vertices.push_back({x0, y1, u0, v0, color});
    // Indices count from the start of the whole vertex array, not from the command's first vertex:
    // the second quad gets 4, 5, 6, 4, 6, 7.
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    command.indexCount += 6;
    command.vertexCount += 4;
}

void DrawList::AddQuad(const TexturePtr& texture, const Rect& rect, const Rect& uv, Rgba8 color) {
    AddClippedQuad(texture, rect.x, rect.y, rect.xMax(), rect.yMax(), uv.x, uv.y, uv.xMax(), uv.yMax(),
                   color);
}

void DrawList::AddNineSlice(const TexturePtr& texture, const Rect& rect, const Rect& uv,
                            const Borders& uvBorders, const Borders& screenBorders, Rgba8 color,
                            bool fillCenter) {
    Borders b = screenBorders;
    // Borders that together exceed the rect shrink in proportion, so the corners meet and never overlap.
    float horizontal = b.left + b.right, vertical = b.bottom + b.top;
    // Borders of 30 and 10 in a width of 20 give k = 0.5, so 15 and 5; the middle column is then
    // empty and AddClippedQuad() skips it. The texel borders stay as they are, so the corners are
    // squeezed rather than cropped.
    if (horizontal > rect.width && horizontal > 0) {
        float k = rect.width / horizontal;
        b.left *= k;
        b.right *= k;
    }
    if (vertical > rect.height && vertical > 0) {
        float k = rect.height / vertical;
        b.bottom *= k;
        b.top *= k;
    }
    // Columns left to right and rows bottom to top, on screen and in texels (texel rows run downwards).
    float xs[4] = {rect.x, rect.x + b.left, rect.xMax() - b.right, rect.xMax()};
    float ys[4] = {rect.y, rect.y + b.bottom, rect.yMax() - b.top, rect.yMax()};
    float us[4] = {uv.x, uv.x + uvBorders.left, uv.xMax() - uvBorders.right, uv.xMax()};
    float vs[4] = {uv.yMax(), uv.yMax() - uvBorders.bottom, uv.y + uvBorders.top, uv.y};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && !fillCenter) continue;
            AddClippedQuad(texture, xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row + 1],
                           us[col + 1], vs[row], color);
        }
    }
}

Rect DrawList::SpriteUv(const Sprite& sprite) {
    float textureHeight = sprite.texture ? float(sprite.texture->Height()) : 0.0f;
    // Turns a y measured from the texture's bottom into one from its top: height 100, y 10 and
    // sprite height 20 give 70.
    return {sprite.x, textureHeight - sprite.y - sprite.height, sprite.width, sprite.height};
}

void DrawList::AddText(const TextLayout& layout, Font& font, float fontSize, float pixelsPerUnit,
                       float originX, float originY, Rgba8 color) {
    float wanted = fontSize * pixelsPerUnit;
    if (wanted <= 0 || color.a == 0) return;
    int pixelSize = std::clamp(int(std::lround(wanted)), 1, MaxGlyphPixels);
    // Text larger than the biggest atlas size is drawn from that size, scaled up.
    float k = wanted > float(MaxGlyphPixels) ? wanted / float(MaxGlyphPixels) : 1.0f;
    GlyphAtlas& atlas = font.Atlas(pixelSize);
    const Rect& clip = clips.back();
    for (const PlacedGlyph& g : layout.glyphs) {
        if (g.character == U' ') continue;
        float penX = originX + g.x * pixelsPerUnit;
        // Baselines snap to whole pixels; only the horizontal position keeps a fraction, as a
        // subpixel step.
        float baseline = std::round(originY + g.baseline * pixelsPerUnit);
        if (baseline - wanted * 2 > clip.yMax() || baseline + wanted * 2 < clip.y) continue;
        float whole = std::floor(penX);
        // Rounding can reach a full pixel: if there were four steps, 10.9 would give step 4, which
        // becomes pixel 11, step 0.
        int step = int(std::lround((penX - whole) * GlyphAtlas::SubpixelSteps));
        if (step == GlyphAtlas::SubpixelSteps) {
            whole += 1;
            step = 0;
        }
        const AtlasGlyph& glyph = atlas.Get(g.character, step);
        if (!glyph.page) continue;
        // k enlarges the offsets and size on screen only; the texel rectangle passed below stays
        // at the atlas size.
        float x0 = whole + float(glyph.left) * k, y1 = baseline + float(glyph.top) * k;
        float x1 = x0 + float(glyph.width) * k, y0 = y1 - float(glyph.height) * k;
        AddClippedQuad(glyph.page, x0, y0, x1, y1, float(glyph.x), float(glyph.y),
                       float(glyph.x + glyph.width), float(glyph.y + glyph.height), color);
    }
}

}  // namespace engine
