/*
 * Builds widgets by layering a few primitives: Obj makes a node, Img puts a tinted image on it,
 * Box, Circle and Icon shape that image, and the controls add Label text, layout sizes and, for
 * buttons, a click handler. Theme is read while a builder runs, so finished widgets keep the
 * colours, radii and sizes they were built with. Typed text takes its own path: the input field
 * gets PersianPresentation as its presenter, which shapes the text for display. The one state kept
 * here between calls is the cache of NaturalLine.
 */
#include "ui/UiKit.h"

#include <cmath>

#include "engine/io/Utf16.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/Utf8Edit.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/Persian.h"
#include "ui/PersianLabel.h"
#include "ui/Sprites.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;
using engine::Vector2;

// ==== geometry and layout
// ===================================================================================

RectTransform* UiKit::Obj(std::string name, RectTransform* parent) {
    return parent->AddChild(std::move(name));
}

void UiKit::Stretch(RectTransform* rt, float l, float b, float r, float t) {
    // With the anchors on the parent's corners, the offsets are distances from those corners, and
    // the right and top ones are negative to point inwards. Insets of 12 left and right in a
    // parent 200 wide leave 12 to 188, a width of 176.
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetOffsetMin({l, b});
    rt->SetOffsetMax({-r, -t});
}

void UiKit::Pin(RectTransform* rt, float ax, float ay, float w, float h, float x, float y) {
    rt->SetPivot({ax, ay});
    rt->SetAnchors({ax, ay}, {ax, ay});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
}

RectTransform* UiKit::Size(RectTransform* c, float prefH, float flexH, float prefW, float flexW, float minH,
                           float minW) {
    // An existing element is reused, so repeated calls add up: each changes just the values it is
    // given and leaves the earlier ones.
    auto* e = c->GetComponent<engine::LayoutElement>();
    if (e == nullptr) e = c->AddComponent<engine::LayoutElement>();
    // A fixed preferred size means "exactly this", unless the caller also asks it to grow.
    if (prefH >= 0 && flexH < 0) flexH = 0;
    // Size(c, 48) thus sets the preferred height to 48 and the flexible height to 0, and leaves
    // the widths alone; Size(c, -1, 1) sets a flexible height and nothing else, to take up spare
    // room.
    if (prefW >= 0 && flexW < 0) flexW = 0;
    if (prefH >= 0) e->SetPreferredHeight(prefH);
    if (flexH >= 0) e->SetFlexibleHeight(flexH);
    if (prefW >= 0) e->SetPreferredWidth(prefW);
    if (flexW >= 0) e->SetFlexibleWidth(flexW);
    if (minH >= 0) e->SetMinHeight(minH);
    if (minW >= 0) e->SetMinWidth(minW);
    return c;
}

engine::VerticalLayoutGroup* UiKit::VStack(RectTransform* rt, float spacing,
                                           std::optional<engine::RectOffset> pad, TextAnchor align,
                                           bool expandW) {
    auto* g = rt->AddComponent<engine::VerticalLayoutGroup>();
    g->SetSpacing(spacing);
    g->SetPadding(pad.value_or(engine::RectOffset{}));
    g->SetChildAlignment(align);
    // The group has to control both sizes for the values set through Size to count; with height
    // expansion off, spare height goes to children with a flexible height, such as the root of
    // ScrollList.
    g->SetChildControlWidth(true);
    g->SetChildControlHeight(true);
    g->SetChildForceExpandWidth(expandW);
    g->SetChildForceExpandHeight(false);
    return g;
}

engine::HorizontalLayoutGroup* UiKit::HStack(RectTransform* rt, float spacing, bool rtl, TextAnchor align,
                                             std::optional<engine::RectOffset> pad, bool expand) {
    auto* g = rt->AddComponent<engine::HorizontalLayoutGroup>();
    g->SetSpacing(spacing);
    g->SetPadding(pad.value_or(engine::RectOffset{}));
    g->SetChildAlignment(align);
    g->SetReverseArrangement(rtl);
    g->SetChildControlWidth(true);
    g->SetChildControlHeight(true);
    g->SetChildForceExpandWidth(expand);
    g->SetChildForceExpandHeight(false);
    return g;
}

void UiKit::Clear(RectTransform* rt) {
    for (int i = rt->childCount() - 1; i >= 0; --i)
        rt->GetChild(i)->Destroy();
}

// ==== graphics
// ==============================================================================================

engine::Image* UiKit::Img(RectTransform* parent, const engine::SpritePtr& sprite, std::string_view color,
                          std::string name, bool raycast) {
    auto* image = Obj(std::move(name), parent)->AddComponent<engine::Image>();
    image->SetSprite(sprite);
    image->color = Theme::C(color);
    image->raycastTarget = raycast;
    // The type follows from the sprite's border, so that corners keep their size when the image is
    // stretched. A null sprite is allowed and gives a plain rectangle in the tint, which Divider
    // relies on.
    if (sprite && sprite->HasBorder()) {
        image->SetType(engine::ImageType::Sliced);
        image->SetPixelsPerUnitMultiplier(1);
    }
    return image;
}

RectTransform* UiKit::Box(RectTransform* parent, Token fill, float radius, Token border, std::string name,
                          bool raycast) {
    return Box(parent, fill, radius, radius, radius, radius, border, std::move(name), raycast);
}

RectTransform* UiKit::Box(RectTransform* parent, Token fill, float tl, float tr, float br, float bl,
                          Token border, std::string name, bool raycast) {
    engine::Image* image;
    if (fill) {
        image = Img(parent, Sprites::Fill(tl, tr, br, bl), *fill, std::move(name), raycast);
        image->SetSprite(image->sprite(), Sprites::Key("f", tl, tr, br, bl, 0));
    } else {
        // "bg" is a nominal tint, cleared right after. The image itself is still needed:
        // ClickableBox hands it to the button as its graphic.
        image = Img(parent, nullptr, "bg", std::move(name), raycast);
        image->color = engine::Color::Clear();
    }
    RectTransform* box = &image->rectTransform();
    if (border) {
        engine::Image* ring = Img(box, Sprites::Outline(tl, tr, br, bl, 2), *border, "Border", false);
        ring->SetSprite(ring->sprite(), Sprites::Key("o", tl, tr, br, bl, 2));
        // Chip adds a stack to its box after this; without the flag the outline would be laid out
        // as one more item of that row instead of covering the box.
        ring->rectTransform().AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
        Stretch(&ring->rectTransform());
    }
    return box;
}

RectTransform* UiKit::Circle(RectTransform* parent, std::string_view fill, float size, Token border) {
    engine::Image* image = Img(parent, Sprites::Circle(), fill, "Circle", true);
    image->SetType(engine::ImageType::Simple);
    RectTransform* circle = &image->rectTransform();
    if (border) {
        engine::Image* ring = Img(circle, Sprites::CircleOutline(2), *border, "Ring", false);
        ring->SetType(engine::ImageType::Simple);
        ring->rectTransform().AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
        Stretch(&ring->rectTransform());
    }
    // The size is given twice for two kinds of parent: the size delta holds where no layout group
    // controls the node, the layout element where one does. Icon, Tile and IconButton do the same.
    circle->SetSizeDelta({size, size});
    return Size(circle, size, -1, size);
}

engine::Image* UiKit::Divider(RectTransform* parent, bool vertical, std::string_view color) {
    engine::Image* line = Img(parent, nullptr, color, "Divider", false);
    if (vertical) {
        Size(line, -1, 1, 2, 0);
    } else {
        Size(line, 2);
    }
    return line;
}

engine::Image* UiKit::Icon(RectTransform* parent, std::string_view icon, float size, std::string_view color) {
    engine::Image* image = Img(parent, Icons::Get(icon), color, "Icon", false);
    image->SetSprite(image->sprite(), "Icons/" + std::string(icon));
    image->preserveAspect = true;
    image->rectTransform().SetSizeDelta({size, size});
    return Size(image, size, -1, size);
}

RectTransform* UiKit::Tile(RectTransform* parent, std::string_view icon, std::string_view fill,
                           std::string_view iconColor, float size, float iconSize) {
    RectTransform* tile =
        Box(parent, fill, static_cast<float>(Theme::Radius().md), std::nullopt, "Tile", false);
    tile->SetSizeDelta({size, size});
    Size(tile, size, -1, size);
    Pin(&Icon(tile, icon, iconSize, iconColor)->rectTransform(), 0.5f, 0.5f, iconSize, iconSize);
    return tile;
}

// ==== text
// ==================================================================================================

PersianLabel* UiKit::Label(RectTransform* parent, std::string_view s, TextStyle style, std::string_view color,
                           int weight, TextAnchor anchor, int size) {
    const TokenType& t = Theme::Type(style);
    if (weight < 1) weight = t.weight;
    const int n = size > 0 ? size : t.size;

    RectTransform* node = Obj("Label", parent);
    auto* text = node->AddComponent<engine::Text>();
    const engine::FontPtr font = Fonts::Weight(weight);
    text->SetFont(font);
    text->SetFontSize(static_cast<float>(n));
    text->color = Theme::C(color);
    text->alignment = anchor;
    text->SetHorizontalOverflow(engine::HorizontalWrapMode::Wrap);
    text->verticalOverflow = engine::VerticalWrapMode::Overflow;
    text->raycastTarget = false;

    // The token's line height is in UI units; the text component wants a factor on the font's own.
    const float lineHeight =
        size < 1 ? static_cast<float>(t.lineHeight) : std::nearbyint(static_cast<float>(n) * 1.6f);
    // An explicit size of 20 asks for 32 units; where the font's natural line is 25, the factor is
    // 32 / 25 = 1.28. For sizes from 1 up NaturalLine returns at least 1, so the division is
    // defined.
    text->SetLineSpacing(lineHeight / NaturalLine(font, n));

    auto* label = node->AddComponent<PersianLabel>();
    label->SetValue(s);
    return label;
}

void UiKit::SetColor(PersianLabel* label, std::string_view token) {
    if (engine::Text* t = label->T()) t->color = Theme::C(token);
}

float UiKit::NaturalLine(const engine::FontPtr& font, int size) {
    const std::string key = (font ? font->Name() : std::string()) + std::to_string(size);
    if (auto it = naturalLine.find(key); it != naturalLine.end()) return it->second;

    float natural = 0;
    if (font) {
        engine::TextSettings settings;
        settings.font = font.get();
        settings.fontSize = static_cast<float>(size);
        settings.lineSpacing = 1;
        settings.alignment = TextAnchor::UpperLeft;
        settings.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
        settings.verticalOverflow = engine::VerticalWrapMode::Overflow;
        settings.rect = {0, 0, 2000, 2000};
        // Subtracting the one-line height cancels what the font adds above and below the text and
        // leaves one line step: 70 for two lines and 40 for one give 30. Overflow in both
        // directions and the large rectangle keep the measurement from being wrapped or cut.
        natural = engine::TextGenerator::PreferredHeight("A\nA", settings) -
                  engine::TextGenerator::PreferredHeight("A", settings);
    }
    // Covers a null font as well as a measurement of zero or less: size 16 then counts as 24. The
    // result is cached like a measured one.
    if (natural < 1) natural = static_cast<float>(size) * 1.5f;
    naturalLine.emplace(key, natural);
    return natural;
}

// ==== controls
// ==============================================================================================

void UiKit::Press(engine::Button* button, engine::Graphic* graphic) {
    button->SetTransition(engine::Transition::ColorTint);
    button->SetTargetGraphic(graphic);
    engine::ColorBlock colors = button->colors();  // the multiplier stays as it is
    colors.normalColor = {1, 1, 1, 1};
    colors.highlightedColor = {1, 1, 1, 1};
    // The tint multiplies the graphic's own colour, so white leaves it as it is and, at a
    // multiplier of 1, 0.82 turns a channel of 200 into 164.
    colors.pressedColor = {0.82f, 0.82f, 0.82f, 1};
    colors.selectedColor = {1, 1, 1, 1};
    colors.disabledColor = {1, 1, 1, 0.45f};
    colors.fadeDuration = 0.05f;
    button->SetColors(colors);
}

namespace {

engine::Button* ClickableBox(RectTransform* box, UiKit::Action onClick) {
    auto* button = box->AddComponent<engine::Button>();
    // The image must be on the box's own node; Box puts one there with or without a fill.
    UiKit::Press(button, box->GetComponent<engine::Image>());
    // An empty action gets no listener, because calling an empty std::function throws.
    if (onClick) button->onClick.AddListener(std::move(onClick));
    return button;
}

}  // namespace

engine::Button* UiKit::PrimaryButton(RectTransform* parent, std::string_view label, Action onClick,
                                     Token fill, std::string_view fg, bool arrow, Token border) {
    RectTransform* box = Box(parent, fill, static_cast<float>(Theme::Radius().md), border, "Button", true);
    Size(box, static_cast<float>(Theme::Size().button));
    engine::Button* button = ClickableBox(box, std::move(onClick));

    // A Persian label turns middle-left into middle-right, so with an arrow the text sits at the right.
    PersianLabel* text = Label(box, label, TextStyle::Button, fg, 0,
                               arrow ? TextAnchor::MiddleLeft : TextAnchor::MiddleCenter);
    text->Padding = 0;
    // The arrow pinned below covers 16 to 38 from the left edge, so an inset of 46 leaves a gap of
    // 8; without the arrow both sides get 16 and the text stays centred.
    Stretch(&text->rectTransform(), arrow ? 46 : 16, 0, 16, 0);
    if (arrow) Pin(&Icon(box, "ic_forward", 22, fg)->rectTransform(), 0, 0.5f, 22, 22, 16, 0);
    return button;
}

engine::Button* UiKit::OutlineButton(RectTransform* parent, std::string_view label, Action onClick,
                                     std::string_view fg, Token border) {
    return PrimaryButton(parent, label, std::move(onClick), std::nullopt, fg, false, border);
}

engine::Button* UiKit::IconButton(RectTransform* parent, std::string_view icon, Action onClick, float size,
                                  Token fill, std::string_view iconColor, Token border, float iconSize) {
    RectTransform* box =
        Box(parent, fill, static_cast<float>(Theme::Radius().md), border, "IconButton", true);
    box->SetSizeDelta({size, size});
    Size(box, size, -1, size);
    engine::Button* button = ClickableBox(box, std::move(onClick));
    Pin(&Icon(box, icon, iconSize, iconColor)->rectTransform(), 0.5f, 0.5f, iconSize, iconSize);
    return button;
}

engine::Button* UiKit::TapArea(RectTransform* rt, Action onClick) {
    // A graphic already on the node is reused with its look unchanged; otherwise a clear image is
    // added, since a click needs a graphic to hit.
    engine::Graphic* graphic = rt->GetComponent<engine::Graphic>();
    if (graphic == nullptr) {
        auto* image = rt->AddComponent<engine::Image>();
        image->color = engine::Color::Clear();
        graphic = image;
    }
    graphic->raycastTarget = true;
    auto* button = rt->AddComponent<engine::Button>();
    button->SetTransition(engine::Transition::None);
    button->SetTargetGraphic(graphic);
    if (onClick) button->onClick.AddListener(std::move(onClick));
    return button;
}

RectTransform* UiKit::Chip(RectTransform* parent, std::string_view text, Token fill, std::string_view fg,
                           std::optional<std::string_view> icon, Token iconColor, Token dotColor,
                           Token border, float height) {
    if (height <= 0) height = static_cast<float>(Theme::Size().chip);
    RectTransform* box = Box(parent, fill, height * 0.5f, border, "Chip", true);
    Size(box, height);
    HStack(box, 6, true, TextAnchor::MiddleCenter, Pad(12, 0), false);
    if (dotColor) Circle(box, *dotColor, 8)->name = "Dot";
    if (icon) Icon(box, *icon, 16, iconColor.value_or(fg));
    PersianLabel* caption = Label(box, text, TextStyle::Caption, fg, 600, TextAnchor::MiddleCenter);
    caption->NoWrap = true;
    caption->SetValue(caption->Value());  // shown again without the wrap it got at its first width
    return box;
}

RectTransform* UiKit::Badge(RectTransform* parent, std::string_view text, Token fill, std::string_view fg,
                            float min) {
    RectTransform* box = Box(parent, fill, min * 0.5f, std::nullopt, "Badge", false);
    // min is passed as the exact height and as the least width. With 8 of padding at each side, a
    // caption 10 wide needs 26 and gets 32, a circle at radius 16; one 40 wide gets 56.
    Size(box, min, -1, -1, -1, -1, min);
    HStack(box, 0, true, TextAnchor::MiddleCenter, Pad(8, 0));
    PersianLabel* caption = Label(box, text, TextStyle::Caption, fg, 700, TextAnchor::MiddleCenter);
    caption->NoWrap = true;
    caption->SetValue(caption->Value());
    return box;
}

namespace {

engine::Text* InputText(RectTransform* box, std::string name, std::string_view color) {
    RectTransform* node = UiKit::Obj(std::move(name), box);
    UiKit::Stretch(node, 12, 0, 12, 0);
    auto* text = node->AddComponent<engine::Text>();
    text->SetFont(Fonts::Weight(400));
    text->SetFontSize(static_cast<float>(Theme::Type(TextStyle::Body).size));
    text->color = Theme::C(color);
    text->alignment = TextAnchor::MiddleLeft;
    text->raycastTarget = false;
    return text;
}

// Typed Persian shown shaped and in visual order; other text as typed.
engine::InputField::Presentation PersianPresentation(std::string_view typed) {
    // source holds, for each shown character, the index of the typed character it stands for, and
    // rtl its direction; both need one entry per character of text.
    engine::InputField::Presentation shown;
    const std::u16string logical = engine::Utf16::FromUtf8(typed);
    if (!Persian::ContainsRtl(logical)) {
        shown.text = std::string(typed);
        // Nothing is reordered here, so the map is the identity: "abc" gives 0, 1, 2, all left to
        // right.
        const std::size_t count = engine::Utf8Edit::Count(typed);
        for (std::size_t k = 0; k < count; ++k)
            shown.source.push_back(static_cast<int>(k));
        shown.rtl.assign(count, false);
        return shown;
    }
    // The field counts characters, the shaper UTF-16 units: the map goes from one to the other.
    std::vector<int> characterOfUnit(logical.size());
    // Both halves of a surrogate pair get the same character index, because the count moves on
    // after the low half. A pair followed by one Persian letter gives 0, 0, 1. A high half at the
    // very end counts as a character of its own.
    for (std::size_t u = 0, c = 0; u < logical.size(); ++u) {
        characterOfUnit[u] = static_cast<int>(c);
        const bool high = logical[u] >= 0xD800 && logical[u] <= 0xDBFF;
        if (!high || u + 1 >= logical.size()) ++c;
    }
    Persian::VisualMap map;
    const std::u16string visual = Persian::ToVisual(logical, &map);
    for (std::size_t k = 0; k < visual.size(); ++k) {
        const bool low = visual[k] >= 0xDC00 && visual[k] <= 0xDFFF;
        if (low && k > 0) continue;  // the second half of a pair already stands for its character
        // Two steps: visual unit to logical unit, then to typed character. With the units 0, 0, 1
        // from above and map.source 2, 0, 1, the entries are 1 and 0: the letter shows first, then
        // the pair, whose low half is skipped.
        shown.source.push_back(characterOfUnit[static_cast<std::size_t>(map.source[k])]);
        shown.rtl.push_back(map.rtl[k]);
    }
    shown.text = engine::Utf16::ToUtf8(visual);
    // One right-to-left character is enough to get here, so mixed text is marked right to left as
    // a whole.
    shown.rightToLeft = true;
    return shown;
}

}  // namespace

engine::InputField* UiKit::Input(RectTransform* parent, std::string_view placeholder,
                                 engine::ContentType contentType, Token border) {
    RectTransform* box = Box(parent, "bg", static_cast<float>(Theme::Radius().md), border, "Input", true);
    Size(box, 48);
    auto* field = box->AddComponent<engine::InputField>();
    field->SetContentType(contentType);

    field->SetTextComponent(InputText(box, "Text", "text"));
    field->presenter = PersianPresentation;
    engine::Text* hint = InputText(box, "Placeholder", "text2");
    // The placeholder is shaped by a PersianLabel on the node of its Text, and Padding is set
    // before SetValue so that the first display uses it.
    auto* label = hint->rectTransform().AddComponent<PersianLabel>();
    label->Padding = 12;
    label->SetValue(placeholder);
    field->SetPlaceholder(hint);
    return field;
}

engine::RectTransform* UiKit::ScrollList(RectTransform* parent, engine::ScrollRect** scroll, float spacing,
                                         std::optional<engine::RectOffset> pad) {
    RectTransform* root = Obj("Scroll", parent);
    Size(root, -1, 1);
    auto* view = root->AddComponent<engine::ScrollRect>();

    RectTransform* viewport = Obj("Viewport", root);
    Stretch(viewport);
    viewport->AddComponent<engine::RectMask>();
    auto* catcher = viewport->AddComponent<engine::Image>();
    catcher->color = {0, 0, 0, 0.003f};  // nearly invisible, but it takes the drags between rows
    catcher->raycastTarget = true;

    RectTransform* content = Obj("Content", viewport);
    // Anchored along the viewport's top edge with the pivot on it, the content is as wide as the
    // viewport and grows downwards when rows are added.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetOffsetMin({0, 0});
    content->SetOffsetMax({0, 0});
    VStack(content, spacing, pad, TextAnchor::UpperLeft, true);
    // Gives the content the height of its rows, which is what there is to scroll: ten rows of 48
    // with spacing 8 and no padding make 480 + 72 = 552.
    content->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);

    view->SetViewport(viewport);
    view->SetContent(content);
    view->horizontal = false;
    view->vertical = true;
    view->movementType = engine::MovementType::Clamped;
    view->scrollSensitivity = 30;
    if (scroll) *scroll = view;
    return content;
}

}  // namespace tutor
