// Draws a sprite, whole or nine-sliced, tinted by the graphic's colour; without a sprite it fills its
// rect with the colour. Reports the sprite's size as its preferred size (the sliced borders for a sliced
// image), so an icon laid out without a layout element takes its natural size.
#pragma once

#include <cstdint>
#include <string>

#include "engine/io/Sprite.h"
#include "engine/math/Rect.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

enum class ImageType : std::uint8_t { Simple = 0, Sliced = 1 };

class Image : public Graphic, public ILayoutElement {
  public:
    explicit Image(RectTransform& owner) : Graphic(owner) {}

    const SpritePtr& sprite() const { return spriteRef; }
    // key names the sprite in tree dumps (a resource path or a generator key).
    void SetSprite(SpritePtr sprite, std::string key = {});
    const std::string& spriteKey() const { return key; }

    ImageType type() const { return imageType; }
    void SetType(ImageType type);
    // Scales the sliced borders: a multiplier of 2 halves them on screen.
    float pixelsPerUnitMultiplier() const { return multiplier; }
    void SetPixelsPerUnitMultiplier(float value);
    // Sprite pixels per canvas unit (the sprite's pixelsPerUnit over the reference 100, times the
    // multiplier).
    float pixelsPerUnit() const;

    // Simple images: fit the sprite's aspect ratio inside the rect (placed by the pivot).
    bool preserveAspect = false;
    // Sliced images: draw the centre piece.
    bool fillCenter = true;

    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }

    void Draw(DrawContext& context) const override;
    const char* TypeName() const override { return "Image"; }
    void DumpFields(nlohmann::json& out) const override;

    // The rect the sprite fills, in the node's space (the rect, or less with preserveAspect).
    Rect DrawnRect() const;

  private:
    bool IsSliced() const;

    SpritePtr spriteRef;
    std::string key;
    ImageType imageType = ImageType::Simple;
    float multiplier = 1;
};

}  // namespace engine
