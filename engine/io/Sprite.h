// A sprite: a rectangle of a texture with a pivot, a nine-slice border and a pixels-per-unit scale, as
// images in the UI draw them.
#pragma once

#include <memory>

#include "engine/io/Texture.h"

namespace engine {

struct Sprite {
    TexturePtr texture;
    // Area of the texture in pixels, origin at the bottom-left.
    float x = 0, y = 0, width = 0, height = 0;
    // Pivot in 0..1 of the rectangle.
    float pivotX = 0.5f, pivotY = 0.5f;
    // Nine-slice border in texture pixels: left, bottom, right, top (all zero: not sliced).
    float borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
    float pixelsPerUnit = 100;

    bool HasBorder() const { return borderLeft > 0 || borderBottom > 0 || borderRight > 0 || borderTop > 0; }

    // A sprite covering the whole texture.
    static std::shared_ptr<Sprite> Whole(TexturePtr texture, float pixelsPerUnit = 100) {
        auto s = std::make_shared<Sprite>();
        s->width = static_cast<float>(texture->Width());
        s->height = static_cast<float>(texture->Height());
        s->texture = std::move(texture);
        s->pixelsPerUnit = pixelsPerUnit;
        return s;
    }
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace engine
