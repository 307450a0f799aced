// The builders every screen is made of: each creates one or a few UI objects under a parent, styles them
// from the theme's tokens, the generated sprites, the fonts and the icons, and returns what the caller
// keeps. Colours are token names ("text", "surface", …) resolved when the builder runs; std::nullopt
// stands for "none" (no fill, no border). All text goes through a PersianLabel. Horizontal stacks run right
// to left by default: the first child sits at the right edge, as Persian reads.
//
// Builders do not validate their arguments: a missing icon gives an image without a sprite, an unknown
// token shows magenta. Sizes are canvas units. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/io/Sprite.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/Button.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectOffset.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "ui/PersianLabel.h"
#include "ui/Theme.h"

namespace tutor {

class UiKit {
  public:
    // A colour token name, or none.
    using Token = std::optional<std::string_view>;
    using Action = std::function<void()>;

    // ---- geometry and layout (−1: leave the value as it is) ----

    // A new object named name under parent (local placement); its rectangle.
    static engine::RectTransform* Obj(std::string name, engine::RectTransform* parent);
    // Anchors rt to the parent's whole area, inset by l, b, r, t.
    static void Stretch(engine::RectTransform* rt, float l = 0, float b = 0, float r = 0, float t = 0);
    // Pivot and both anchors at (ax, ay), size (w, h), anchored position (x, y).
    static void Pin(engine::RectTransform* rt, float ax, float ay, float w, float h, float x = 0,
                    float y = 0);
    // Applies every value ≥ 0 to the layout element of c (added when missing). A preferred height without
    // a flexible height also makes the flexible height 0; the same for widths. Returns c.
    static engine::RectTransform* Size(engine::RectTransform* c, float prefH = -1, float flexH = -1,
                                       float prefW = -1, float flexW = -1, float minH = -1, float minW = -1);
    template <typename C>
    static C* Size(C* c, float prefH = -1, float flexH = -1, float prefW = -1, float flexW = -1,
                   float minH = -1, float minW = -1) {
        Size(&c->rectTransform(), prefH, flexH, prefW, flexW, minH, minW);
        return c;
    }
    // A vertical stack that controls its children's sizes and never forces their heights to expand.
    static engine::VerticalLayoutGroup* VStack(engine::RectTransform* rt, float spacing = 0,
                                               std::optional<engine::RectOffset> pad = std::nullopt,
                                               engine::TextAnchor align = engine::TextAnchor::UpperLeft,
                                               bool expandW = true);
    // A horizontal stack, first child at the right when rtl.
    static engine::HorizontalLayoutGroup* HStack(engine::RectTransform* rt, float spacing = 0,
                                                 bool rtl = true,
                                                 engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                                                 std::optional<engine::RectOffset> pad = std::nullopt,
                                                 bool expand = false);
    static engine::RectOffset Pad(int all) { return {all, all, all, all}; }
    static engine::RectOffset Pad(int h, int v) { return {h, h, v, v}; }
    static engine::RectOffset Pad(int l, int t, int r, int b) { return {l, r, t, b}; }
    // Destroys every child of rt, last child first.
    static void Clear(engine::RectTransform* rt);

    // ---- graphics ----

    // An image of sprite tinted by color; sliced (pixels-per-unit multiplier 1) when the sprite has a
    // nine-slice border.
    static engine::Image* Img(engine::RectTransform* parent, const engine::SpritePtr& sprite,
                              std::string_view color, std::string name = "Img", bool raycast = false);
    // A rounded rectangle with four equal radii; see the four-radius form.
    static engine::RectTransform* Box(engine::RectTransform* parent, Token fill, float radius,
                                      Token border = std::nullopt, std::string name = "Box",
                                      bool raycast = true);
    // A rounded rectangle tinted fill (without fill: no sprite, fully transparent, still catching touches
    // when raycast), with a child "Border" outline of stroke 2 in border that takes no part in layout.
    static engine::RectTransform* Box(engine::RectTransform* parent, Token fill, float tl, float tr, float br,
                                      float bl, Token border = std::nullopt, std::string name = "Box",
                                      bool raycast = true);
    // A circle ("Circle") of diameter size, with a child "Ring" for a border.
    static engine::RectTransform* Circle(engine::RectTransform* parent, std::string_view fill, float size,
                                         Token border = std::nullopt);
    // A 2-unit line; a vertical one stretches over the stack's height.
    static engine::Image* Divider(engine::RectTransform* parent, bool vertical = false,
                                  std::string_view color = "line");
    // The icon "Icons/" + icon at size × size, aspect kept, not catching touches.
    static engine::Image* Icon(engine::RectTransform* parent, std::string_view icon, float size,
                               std::string_view color);
    // A square box ("Tile") with an icon at its centre.
    static engine::RectTransform* Tile(engine::RectTransform* parent, std::string_view icon,
                                       std::string_view fill, std::string_view iconColor, float size = 48,
                                       float iconSize = 24);

    // ---- text ----

    // A label ("Label") in a text style: weight < 1 takes the style's weight, size < 1 the style's size and
    // line height (otherwise the line height is 1.6 × size). Returns its PersianLabel, already showing s.
    static PersianLabel* Label(engine::RectTransform* parent, std::string_view s,
                               TextStyle style = TextStyle::Body, std::string_view color = "text",
                               int weight = 0, engine::TextAnchor anchor = engine::TextAnchor::UpperLeft,
                               int size = 0);
    static void SetColor(PersianLabel* label, std::string_view token);
    // Baseline-to-baseline distance of two lines of the font at that size, at line spacing 1; 1.5 × size
    // when the font gives nothing usable. Cached by font name and size.
    static float NaturalLine(const engine::FontPtr& font, int size);

    // ---- controls ----

    // Colour-tint feedback on graphic: pressed 0.82 grey, disabled at 45 % alpha, 0.05 s fades.
    static void Press(engine::Button* button, engine::Graphic* graphic);
    // A filled button ("Button") of the theme's button height, its text right-aligned after a forward
    // arrow at the left edge (or centred without the arrow).
    static engine::Button* PrimaryButton(engine::RectTransform* parent, std::string_view label,
                                         Action onClick, Token fill = "primary",
                                         std::string_view fg = "onPrimary", bool arrow = true,
                                         Token border = std::nullopt);
    // A PrimaryButton without fill and arrow, with a border.
    static engine::Button* OutlineButton(engine::RectTransform* parent, std::string_view label,
                                         Action onClick, std::string_view fg = "text",
                                         Token border = "lineStrong");
    // A square button ("IconButton") with an icon at its centre.
    static engine::Button* IconButton(engine::RectTransform* parent, std::string_view icon, Action onClick,
                                      float size = 48, Token fill = "surface",
                                      std::string_view iconColor = "text2", Token border = std::nullopt,
                                      float iconSize = 24);
    // Makes an existing rectangle clickable, without visual feedback.
    static engine::Button* TapArea(engine::RectTransform* rt, Action onClick);
    // A pill ("Chip") holding, right to left, an optional dot ("Dot"), an optional icon and a caption.
    static engine::RectTransform* Chip(engine::RectTransform* parent, std::string_view text,
                                       Token fill = "surface", std::string_view fg = "text",
                                       std::optional<std::string_view> icon = std::nullopt,
                                       Token iconColor = std::nullopt, Token dotColor = std::nullopt,
                                       Token border = std::nullopt, float height = 0);
    // A small rounded count or tag ("Badge"), at least min wide and min tall.
    static engine::RectTransform* Badge(engine::RectTransform* parent, std::string_view text,
                                        Token fill = "accent", std::string_view fg = "onAccent",
                                        float min = 32);
    // A single-line input ("Input") whose typed text ("Text") shows as typed and whose placeholder
    // ("Placeholder") is a Persian label.
    static engine::InputField* Input(engine::RectTransform* parent, std::string_view placeholder,
                                     engine::ContentType contentType = engine::ContentType::Standard,
                                     Token border = "lineStrong");
    // A vertical scroll list ("Scroll" / "Viewport" / "Content") that takes the remaining height of a
    // vertical stack; returns the content to add rows to, and the scroll view through scroll.
    static engine::RectTransform* ScrollList(engine::RectTransform* parent,
                                             engine::ScrollRect** scroll = nullptr, float spacing = 0,
                                             std::optional<engine::RectOffset> pad = std::nullopt);

  private:
    static inline std::map<std::string, float, std::less<>> naturalLine;
};

}  // namespace tutor
