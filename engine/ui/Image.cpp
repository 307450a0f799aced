/*
 * Turns a sprite, or a plain colour, into draw-list calls and gives the layout pass a preferred
 * size. IsSliced is the shared test that picks border-based or whole-sprite behaviour for sizing,
 * aspect fitting and drawing. Draw takes its area from DrawnRect, so the aspect fit happens in
 * node space, before conversion to pixels.
 */
#include "engine/ui/Image.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/render/DrawList.h"
#include "engine/ui/DrawContext.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
constexpr float ReferencePixelsPerUnit = 100;
}

void Image::SetSprite(SpritePtr sprite, std::string spriteKey) {
    // The key is stored before the early return, so setting the same sprite under a new key still
    // renames it in dumps.
    key = std::move(spriteKey);
    if (sprite == spriteRef) return;
    spriteRef = std::move(sprite);
    SetLayoutDirty();
}

void Image::SetType(ImageType type) {
    if (type == imageType) return;
    imageType = type;
    SetLayoutDirty();
}

void Image::SetPixelsPerUnitMultiplier(float value) {
    // The floor keeps a zero or negative multiplier from zeroing or flipping the divisor used by
    // the preferred sizes and Draw.
    value = std::max(value, 0.01f);
    if (value == multiplier) return;
    multiplier = value;
    SetLayoutDirty();
}

float Image::pixelsPerUnit() const {
    float spritePixels = spriteRef ? spriteRef->pixelsPerUnit : ReferencePixelsPerUnit;
    // A sprite at 200 pixels per unit with multiplier 2 gives 200 / 100 * 2 = 4, so a simple
    // sprite 64 pixels wide prefers 16 units.
    return spritePixels / ReferencePixelsPerUnit * multiplier;
}

bool Image::IsSliced() const {
    return imageType == ImageType::Sliced && spriteRef && spriteRef->HasBorder();
}

float Image::preferredWidth() const {
    if (!spriteRef) return 0;
    if (IsSliced()) return (spriteRef->borderLeft + spriteRef->borderRight) / pixelsPerUnit();
    return spriteRef->width / pixelsPerUnit();
}

float Image::preferredHeight() const {
    if (!spriteRef) return 0;
    if (IsSliced()) return (spriteRef->borderBottom + spriteRef->borderTop) / pixelsPerUnit();
    return spriteRef->height / pixelsPerUnit();
}

Rect Image::DrawnRect() const {
    Rect r = rectTransform().rect();
    if (!preserveAspect || !spriteRef || IsSliced() || spriteRef->width <= 0 || spriteRef->height <= 0 ||
        r.width <= 0 || r.height <= 0)
        return r;
    Vector2 pivot = rectTransform().pivot();
    float spriteRatio = spriteRef->width / spriteRef->height;
    if (spriteRatio > r.width / r.height) {
        // A 200x100 sprite in a 100x100 rect has ratio 2 > 1, so the height becomes 50; with
        // pivot.y 0.5 the rect moves up by 25.
        float height = r.width / spriteRatio;
        r.y += (r.height - height) * pivot.y;
        r.height = height;
    } else {
        float width = r.height * spriteRatio;
        r.x += (r.width - width) * pivot.x;
        r.width = width;
    }
    return r;
}

void Image::Draw(DrawContext& context) const {
    Rgba8 colour = Rgba8::From(drawColor());
    if (colour.a == 0) return;
    Rect pixels = context.ToPixels(DrawnRect());
    if (!spriteRef || !spriteRef->texture) {
        context.list.AddRect(pixels, colour);
        return;
    }
    Rect uv = DrawList::SpriteUv(*spriteRef);
    if (!IsSliced()) {
        context.list.AddQuad(spriteRef->texture, pixels, uv, colour);
        return;
    }
    const Sprite& s = *spriteRef;
    // The same borders go out twice: in texels to cut the texture, and in screen pixels to size
    // the corners. A 10 texel border with canvasScale 2 and pixelsPerUnit 2 covers 10 pixels at
    // world scale 1.
    float toPixels = context.canvasScale / pixelsPerUnit();
    Borders texels{s.borderLeft, s.borderBottom, s.borderRight, s.borderTop};
    Borders screen{
        s.borderLeft * toPixels * context.worldScale.x, s.borderBottom * toPixels * context.worldScale.y,
        s.borderRight * toPixels * context.worldScale.x, s.borderTop * toPixels * context.worldScale.y};
    context.list.AddNineSlice(s.texture, pixels, uv, texels, screen, colour, fillCenter);
}

void Image::DumpFields(nlohmann::json& out) const {
    DumpColor(out);
    if (spriteRef) {
        out["sprite"] = key;
        out["sprite_size"] = {spriteRef->width, spriteRef->height};
    } else {
        out["sprite"] = nullptr;
    }
    if (IsSliced()) out["sliced"] = true;
    if (preserveAspect) out["preserve_aspect"] = true;
}

}  // namespace engine
