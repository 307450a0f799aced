// Rounded-rectangle, outline and circle sprites generated at run time: white with anti-aliased coverage
// in the alpha channel (images tint them), made at `Scale` texture pixels per UI unit and nine-sliced so
// that one sprite per radius combination serves boxes of any size. Made once per key and kept for the
// life of the process. UI thread only.
#pragma once

#include <array>
#include <string>

#include "engine/io/Sprite.h"

namespace tutor {

class Sprites {
  public:
    // Texture pixels per UI unit.
    static constexpr float Scale = 4;

    // Radii and stroke widths in UI units; corners in the order top-left, top-right, bottom-right,
    // bottom-left.
    static engine::SpritePtr Fill(float tl, float tr, float br, float bl);
    static engine::SpritePtr Fill(float r) { return Fill(r, r, r, r); }
    static engine::SpritePtr Outline(float tl, float tr, float br, float bl, float width);
    static engine::SpritePtr Outline(float r, float width) { return Outline(r, r, r, r, width); }
    // A fill of radius 48, meant to be drawn unsliced so that it shows as a circle (or an ellipse).
    static engine::SpritePtr Circle() { return Fill(48); }
    static engine::SpritePtr CircleOutline(float width) { return Outline(48, width); }

    // kind "f" (fill) or "o" (outline): the cached sprite for these radii and width, made on a miss.
    static engine::SpritePtr Make(const std::string& kind, float tl, float tr, float br, float bl,
                                  float width);
    // The cache key: kind then the five numbers joined by "-" ("f12-12-12-12-0").
    static std::string Key(const std::string& kind, float tl, float tr, float br, float bl, float width);

    // Anti-aliased coverage (0..1) of the pixel centred at (px, py) by a rounded square centred on the
    // origin with half side `half`, shrunk by `inset`; radii {tl, tr, br, bl}. All in texture pixels, y up.
    static float Coverage(float px, float py, float half, const std::array<float, 4>& radii, float inset);
};

}  // namespace tutor
