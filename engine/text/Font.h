// A TrueType/OpenType font on FreeType: per-character advances and line metrics at any size, and glyph
// bitmaps at a device pixel size. No shaping and no kerning: one glyph per character, as the app expects.
// A font may name a fallback font that serves the characters it has no glyph for (advance and bitmap
// from the fallback at the same size; line metrics stay this font's). Main thread only (a FreeType face
// is not thread-safe).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class GlyphAtlas;

// Vertical metrics at one size, in the units of that size (the em square is `size` tall).
struct FontMetrics {
    float ascent = 0;      // baseline to the top of the tallest glyphs, positive
    float descent = 0;     // baseline to the bottom of the deepest glyphs, positive
    float lineHeight = 0;  // baseline-to-baseline distance at line spacing 1
};

// 8-bit coverage of one glyph, rows from the top. `left` and `top` place it relative to the pen position
// on the baseline (top is measured upwards).
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<std::uint8_t> coverage;
};

class Font {
  public:
    // Throws std::runtime_error("font: ...") when FreeType cannot read the bytes.
    static std::shared_ptr<Font> FromBytes(std::vector<std::uint8_t> bytes, std::string name);
    // Reads the file as glyphs are needed (it stays open, never held whole in memory). Throws
    // FileNotFound when the file is missing, std::runtime_error when it is no font.
    static std::shared_ptr<Font> FromFile(const std::filesystem::path& path);
    // A font resource by its extension-less path ("Fonts/Vazirmatn-Regular"); throws FileNotFound when
    // it is missing.
    static std::shared_ptr<Font> Load(std::string_view resourcePath);
    // The built-in fallback: a system sans-serif, or nullptr when this machine has none.
    static std::shared_ptr<Font> BuiltinDefault();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Name() const { return name; }
    // The font asked for the characters this one lacks (nullptr: none). A fallback that would lead back
    // to this font is refused with std::invalid_argument.
    void SetFallback(std::shared_ptr<const Font> font);
    const std::shared_ptr<const Font>& Fallback() const { return fallback; }
    // This font or its fallback has a glyph for c.
    bool HasGlyph(char32_t c) const;
    // Horizontal advance of c at size, unhinted (so it scales linearly); nullopt when neither the font
    // nor its fallback has a glyph for c.
    std::optional<float> Advance(char32_t c, float size) const;
    FontMetrics Metrics(float size) const;

    // Rasterises c at pixelSize pixels per em with the pen offset by subpixelX (0..1) to the right.
    // An empty bitmap for characters without ink (space) or without a glyph here or in the fallback.
    GlyphBitmap Rasterize(char32_t c, int pixelSize, float subpixelX = 0) const;

    // The glyph atlas for one pixel size, created on first use and kept for the font's life.
    GlyphAtlas& Atlas(int pixelSize);

  private:
    struct Face;
    Font(std::unique_ptr<Face> face, std::string name);
    // Glyph index and advance in font units, looked up once per character; index 0 means no glyph.
    struct GlyphInfo {
        std::uint32_t index = 0;
        std::int32_t advance = 0;
    };
    const GlyphInfo& Info(char32_t c) const;

    // The font that draws c: this one, its fallback (or the fallback's), or nullptr.
    const Font* Serving(char32_t c) const;

    std::unique_ptr<Face> face;
    std::string name;
    std::shared_ptr<const Font> fallback;
    float unitsPerEm = 1000;
    float ascender = 0, descender = 0, lineGap = 0;
    // Looked-up characters of the basic plane in blocks of 256, filled on first use; a map for the rest.
    struct Block {
        GlyphInfo info[256];
        bool known[256] = {};
    };
    mutable std::vector<std::unique_ptr<Block>> blocks;
    mutable std::unordered_map<char32_t, GlyphInfo> high;
    std::map<int, std::unique_ptr<GlyphAtlas>> atlases;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace engine
