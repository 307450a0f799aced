// The builder kit: object names and hierarchy, layout values (Size's flexible rule, stacks, right-to-left
// rows), label fonts and line heights, boxes with and without fill and border, buttons and their insets,
// chips, badges, inputs and the scroll list.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/ui/UiTestFixture.h"
#include "ui/Fonts.h"
#include "ui/PersianLabel.h"
#include "ui/Sprites.h"
#include "ui/UiKit.h"

using namespace tutor;
using engine::RectTransform;
using engine::TextAnchor;
using engine::Vector2;

namespace {

// Builds small trees under the fixture's root with the UiKit functions and reads back the
// resulting names, anchors, layout elements, sprites and colours. Many checks run straight after
// the builder returns, since those values are set at once. Positions and sizes that come from a
// layout group are read after ui.ForceLayout, and effects that are finished later, such as
// destroying children, after ui.Update. Many expected values are taken from Theme, Sprites and
// Fonts instead of being written out, so those checks follow the loaded theme.
class UiKitTest : public UiTestFixture {
  protected:
    // Gives null when the object has no layout element, so a test that dereferences the result
    // relies on the builder having added one.
    engine::LayoutElement* Element(RectTransform* rt) { return rt->GetComponent<engine::LayoutElement>(); }
    // Insets are given as left, bottom, right, top and count inwards. The far corner's offset runs
    // the other way, so right and top are negated: 1, 2, 3, 4 means offsetMin (1, 2) and offsetMax
    // (-3, -4). The comparison is exact, with no tolerance.
    static bool IsStretched(const RectTransform& rt, float l = 0, float b = 0, float r = 0, float t = 0) {
        return rt.anchorMin() == Vector2{0, 0} && rt.anchorMax() == Vector2{1, 1} &&
               rt.offsetMin() == Vector2{l, b} && rt.offsetMax() == Vector2{-r, -t};
    }
    // The names come in sibling order, so comparing the list fixes both which children exist and
    // their order. Reordering children in a builder breaks these tests, and in a row it also
    // changes where the children appear.
    static std::vector<std::string> ChildNames(const RectTransform& rt) {
        std::vector<std::string> names;
        for (int i = 0; i < rt.childCount(); ++i)
            names.push_back(rt.GetChild(i)->name);
        return names;
    }
};

}  // namespace

TEST_F(UiKitTest, ObjStretchAndPin) {
    RectTransform* a = UiKit::Obj("A", root);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(a->parent(), root);
    // Four different insets, so that two swapped sides would show up.
    UiKit::Stretch(a, 1, 2, 3, 4);
    EXPECT_TRUE(IsStretched(*a, 1, 2, 3, 4));

    // Pin puts the pivot and both anchors on one point, here the middle of the left edge, which
    // undoes the stretch above. The remaining numbers are the size, 22 by 30, and then the offset
    // from that point, 16 and -2.
    UiKit::Pin(a, 0, 0.5f, 22, 30, 16, -2);
    EXPECT_EQ(a->pivot(), (Vector2{0, 0.5f}));
    EXPECT_EQ(a->anchorMin(), (Vector2{0, 0.5f}));
    EXPECT_EQ(a->anchorMax(), (Vector2{0, 0.5f}));
    EXPECT_EQ(a->sizeDelta(), (Vector2{22, 30}));
    EXPECT_EQ(a->anchoredPosition(), (Vector2{16, -2}));
}

TEST_F(UiKitTest, SizeAppliesValuesAndTheFlexibleRule) {
    // -1 stands for "not given". When a preferred size is given without a flexible one, the
    // flexible size becomes 0: a height of 40 alone yields {40, 0}, so the element does not take
    // up spare room. An explicit flexible 1 is kept, and with no preferred size the flexible value
    // stays at -1. Widths and heights are handled separately.
    struct Case {
        const char* name;
        float prefH, flexH, prefW, flexW, minH, minW;
        float expected[6];  // prefH, flexH, prefW, flexW, minH, minW as the element holds them
    } cases[] = {
        {"preferred height alone fixes the height", 40, -1, -1, -1, -1, -1, {40, 0, -1, -1, -1, -1}},
        {"an explicit flexible height stays", 40, 1, -1, -1, -1, -1, {40, 1, -1, -1, -1, -1}},
        {"widths follow the same rule", -1, -1, 30, -1, -1, -1, {-1, -1, 30, 0, -1, -1}},
        {"flexible alone", -1, 1, -1, 2, -1, -1, {-1, 1, -1, 2, -1, -1}},
        {"minimums", -1, -1, -1, -1, 5, 6, {-1, -1, -1, -1, 5, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RectTransform* c = UiKit::Obj("C", root);
        // Size hands back the object it was given, which lets other tests wrap it around Obj in a
        // single expression.
        EXPECT_EQ(UiKit::Size(c, k.prefH, k.flexH, k.prefW, k.flexW, k.minH, k.minW), c);
        const engine::LayoutElement* e = Element(c);
        ASSERT_NE(e, nullptr);
        const float actual[] = {e->preferredHeight(), e->flexibleHeight(), e->preferredWidth(),
                                e->flexibleWidth(),   e->minHeight(),      e->minWidth()};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(actual[i], k.expected[i]) << i;
    }
    // A second call keeps the one element and leaves unset values alone.
    RectTransform* c = UiKit::Obj("Twice", root);
    UiKit::Size(c, 40);
    // The -1 arguments must not reset what the first call stored: the height stays 40 while the
    // width becomes 20, both on the same element.
    UiKit::Size(c, -1, -1, 20);
    EXPECT_EQ(c->GetComponents<engine::LayoutElement>().size(), 1u);
    EXPECT_FLOAT_EQ(Element(c)->preferredHeight(), 40);
    EXPECT_FLOAT_EQ(Element(c)->preferredWidth(), 20);
}

TEST_F(UiKitTest, StacksAndTheRightToLeftRow) {
    RectTransform* column = UiKit::Obj("Column", root);
    // With two arguments Pad takes the horizontal and then the vertical padding, so (4, 2) gives 4
    // on the left and right and 2 at the top and bottom.
    engine::VerticalLayoutGroup* v = UiKit::VStack(column, 8, UiKit::Pad(4, 2));
    EXPECT_FLOAT_EQ(v->spacing(), 8);
    EXPECT_EQ(v->padding(), (engine::RectOffset{4, 4, 2, 2}));
    EXPECT_EQ(v->childAlignment(), TextAnchor::UpperLeft);
    // Children are stretched to the column's width but keep their own heights, so spare height is
    // not forced on them.
    EXPECT_TRUE(v->childControlWidth() && v->childControlHeight() && v->childForceExpandWidth());
    EXPECT_FALSE(v->childForceExpandHeight());

    RectTransform* row = UiKit::Obj("Row", root);
    // The row sits in no layout group, so it needs a size of its own; 200 leaves room for the two
    // children of width 50.
    row->SetSizeDelta({200, 40});
    engine::HorizontalLayoutGroup* h = UiKit::HStack(row);
    EXPECT_TRUE(h->reverseArrangement());
    EXPECT_EQ(h->childAlignment(), TextAnchor::MiddleCenter);
    EXPECT_FALSE(h->childForceExpandWidth() || h->childForceExpandHeight());
    RectTransform* first = UiKit::Size(UiKit::Obj("First", row), 20, -1, 50);
    RectTransform* second = UiKit::Size(UiKit::Obj("Second", row), 20, -1, 50);
    // The children have no meaningful positions until the layout has run, so this has to come
    // before comparing them.
    ui.ForceLayout(*row);
    EXPECT_GT(TopLeft(*first).x, TopLeft(*second).x);  // the first child is at the right

    // One argument sets all four sides. Four arguments go left, top, right, bottom, while
    // RectOffset lists left, right, top, bottom, which is why the 2 and the 3 change places in the
    // next check.
    EXPECT_EQ(UiKit::Pad(3), (engine::RectOffset{3, 3, 3, 3}));
    EXPECT_EQ(UiKit::Pad(1, 2, 3, 4), (engine::RectOffset{1, 3, 2, 4}));  // l, t, r, b
}

TEST_F(UiKitTest, ClearDestroysEveryChild) {
    RectTransform* list = UiKit::Obj("List", root);
    UiKit::Clear(list);  // empty: nothing to do
    RectTransform* a = UiKit::Obj("A", list);
    RectTransform* b = UiKit::Obj("B", list);
    // Clear marks the children for destruction and the next update removes them. That is why both
    // pointers can still be read below, and why the child count is checked after ui.Update. Code
    // that clears and refills a list should not rely on the count in between.
    UiKit::Clear(list);
    EXPECT_TRUE(a->IsBeingDestroyed());
    EXPECT_TRUE(b->IsBeingDestroyed());
    ui.Update(0);
    EXPECT_EQ(list->childCount(), 0);
}

TEST_F(UiKitTest, LabelFontsAndLineHeights) {
    // A weight or size of 0 means the style's own value. The weight picks the font file, so 650
    // selects the SemiBold cut while the size and line height stay those of the body style. With
    // an explicit size the expected line height is 1.6 times that size: 20 gives 32 and 15 gives
    // 24.
    struct Case {
        const char* name;
        TextStyle style;
        int weight, size;
        const char* font;
        float fontSize, lineHeight;
    } cases[] = {
        {"style's own size and line height", TextStyle::Body, 0, 0, "Vazirmatn-Regular", 15, 24},
        {"size 20", TextStyle::Body, 0, 20, "Vazirmatn-Regular", 20, 32},
        {"size 15", TextStyle::Caption, 0, 15, "Vazirmatn-Medium", 15, 24},
        {"title weight", TextStyle::Title, 0, 0, "Vazirmatn-ExtraBold", 24, 36},
        {"weight 650", TextStyle::Body, 650, 0, "Vazirmatn-SemiBold", 15, 24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PersianLabel* label =
            UiKit::Label(root, "سلام", k.style, "text2", k.weight, TextAnchor::UpperLeft, k.size);
        engine::Text* t = label->T();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(label->rectTransform().name, "Label");
        EXPECT_EQ(t->font()->Name(), k.font);
        EXPECT_FLOAT_EQ(t->fontSize(), k.fontSize);
        // Line spacing is stored as a factor of the font's natural line, so multiplying the two
        // gives the line height back in units. For body text the factor is 24 divided by the
        // natural line at size 15. The tolerance absorbs the rounding of that division and
        // multiplication.
        EXPECT_NEAR(t->lineSpacing() * UiKit::NaturalLine(t->font(), static_cast<int>(k.fontSize)),
                    k.lineHeight, 1e-3f);
        EXPECT_EQ(t->color, Theme::C("text2"));
        EXPECT_FALSE(t->raycastTarget);
        EXPECT_EQ(t->verticalOverflow, engine::VerticalWrapMode::Overflow);
        // The four letters come back as three presentation forms in visual order, last letter
        // first, with lam and alef joined into one ligature. No layout or update has run yet, so
        // the shaping happens inside Label.
        EXPECT_EQ(t->text(), "\uFEE1\uFEFC\uFEB3");       // shaped at once
        EXPECT_EQ(t->alignment, TextAnchor::UpperRight);  // and turned right for Persian
    }
    // The remaining arguments have defaults. For Latin text the line breaking is left to the text
    // component's own wrap mode.
    PersianLabel* english = UiKit::Label(root, "Hello");
    EXPECT_EQ(english->T()->horizontalOverflow(), engine::HorizontalWrapMode::Wrap);
    // Takes a theme token, not a colour, and looks it up when called.
    UiKit::SetColor(english, "primary");
    EXPECT_EQ(english->T()->color, Theme::C("primary"));
}

TEST_F(UiKitTest, NaturalLineIsMeasuredOnceAndFallsBack) {
    const engine::FontPtr font = Fonts::Weight(400);
    const float n = UiKit::NaturalLine(font, 15);
    // The bounds are loose because the exact value depends on the font's metrics; a line just has
    // to be taller than the font size and not absurdly tall.
    EXPECT_GT(n, 15);
    EXPECT_LT(n, 40);
    EXPECT_FLOAT_EQ(UiKit::NaturalLine(font, 15), n);
    EXPECT_FLOAT_EQ(UiKit::NaturalLine(font, 30), n * 2);  // unhinted metrics scale linearly
    // Without a font the natural line is taken as 1.5 times the size, so 10 gives 15.
    EXPECT_FLOAT_EQ(UiKit::NaturalLine(nullptr, 10), 15);
}

TEST_F(UiKitTest, BoxesFillsAndBorders) {
    RectTransform* plain = UiKit::Box(root, "surface", 12);
    auto* image = plain->GetComponent<engine::Image>();
    EXPECT_EQ(plain->name, "Box");
    // A single radius applies to all four corners. The sprite is compared by identity, so asking
    // Sprites for the same radius must return the same object.
    EXPECT_EQ(image->sprite(), Sprites::Fill(12));
    EXPECT_EQ(image->type(), engine::ImageType::Sliced);
    EXPECT_FLOAT_EQ(image->pixelsPerUnitMultiplier(), 1);
    EXPECT_EQ(image->color, Theme::C("surface"));
    EXPECT_TRUE(image->raycastTarget);
    EXPECT_EQ(plain->childCount(), 0);

    // With no fill the box still gets an Image, with no sprite and a clear colour, so that there
    // is a graphic for the pointer to hit. The last argument in the call further down switches
    // that off.
    RectTransform* hollow = UiKit::Box(root, std::nullopt, 12, std::nullopt, "Hit");
    EXPECT_EQ(hollow->name, "Hit");
    EXPECT_EQ(hollow->GetComponent<engine::Image>()->sprite(), nullptr);
    EXPECT_EQ(hollow->GetComponent<engine::Image>()->color, engine::Color::Clear());
    EXPECT_TRUE(hollow->GetComponent<engine::Image>()->raycastTarget);  // still catches touches
    EXPECT_FALSE(UiKit::Box(root, std::nullopt, 12, std::nullopt, "Box", false)
                     ->GetComponent<engine::Image>()
                     ->raycastTarget);

    // Four radii may be given, one per corner, and the border's ring has to use the same four or
    // it would not follow the box's edge.
    RectTransform* bordered = UiKit::Box(root, "bg", 4, 8, 12, 16, "line");
    EXPECT_EQ(bordered->GetComponent<engine::Image>()->sprite(), Sprites::Fill(4, 8, 12, 16));
    // An assertion that stops the test, because the lines below dereference the first child.
    ASSERT_EQ(ChildNames(*bordered), std::vector<std::string>{"Border"});
    RectTransform* border = bordered->GetChild(0);
    auto* ring = border->GetComponent<engine::Image>();
    EXPECT_EQ(ring->sprite(), Sprites::Outline(4, 8, 12, 16, 2));
    EXPECT_EQ(ring->color, Theme::C("line"));
    EXPECT_FALSE(ring->raycastTarget);
    // The border is a child of the box, so a layout group on the box would treat it as one more
    // item. Ignoring layout keeps it out of the row and lets it stay stretched over the whole box.
    EXPECT_TRUE(Element(border)->ignoreLayout());
    EXPECT_TRUE(IsStretched(*border));
}

TEST_F(UiKitTest, CirclesDividersIconsAndTiles) {
    // The size sets both the preferred width and height, which keeps the circle round inside a
    // layout group. The sprite is drawn whole, not sliced like a box, and the optional last colour
    // adds a ring child that stays out of layout.
    RectTransform* circle = UiKit::Circle(root, "primary", 48, "onPrimary");
    EXPECT_EQ(circle->name, "Circle");
    EXPECT_EQ(circle->GetComponent<engine::Image>()->type(), engine::ImageType::Simple);
    EXPECT_EQ(circle->GetComponent<engine::Image>()->sprite(), Sprites::Circle());
    EXPECT_TRUE(circle->GetComponent<engine::Image>()->raycastTarget);
    EXPECT_FLOAT_EQ(Element(circle)->preferredWidth(), 48);
    EXPECT_FLOAT_EQ(Element(circle)->preferredHeight(), 48);
    ASSERT_EQ(ChildNames(*circle), std::vector<std::string>{"Ring"});
    EXPECT_EQ(circle->GetChild(0)->GetComponent<engine::Image>()->sprite(), Sprites::CircleOutline(2));
    EXPECT_TRUE(Element(circle->GetChild(0))->ignoreLayout());

    // A horizontal divider fixes just its thickness of 2 and leaves its width to the parent. The
    // upright one fixes the width instead and asks for flexible height, so it grows to the height
    // available in a row.
    engine::Image* across = UiKit::Divider(root);
    EXPECT_EQ(across->rectTransform().name, "Divider");
    EXPECT_EQ(across->sprite(), nullptr);
    EXPECT_EQ(across->color, Theme::C("line"));
    EXPECT_FLOAT_EQ(Element(&across->rectTransform())->preferredHeight(), 2);
    engine::Image* upright = UiKit::Divider(root, true, "lineStrong");
    const engine::LayoutElement* e = Element(&upright->rectTransform());
    EXPECT_FLOAT_EQ(e->preferredWidth(), 2);
    EXPECT_FLOAT_EQ(e->flexibleWidth(), 0);
    EXPECT_FLOAT_EQ(e->flexibleHeight(), 1);

    engine::Image* icon = UiKit::Icon(root, "ic_mic", 24, "accentFg");
    EXPECT_EQ(icon->rectTransform().name, "Icon");
    EXPECT_NE(icon->sprite(), nullptr);
    EXPECT_TRUE(icon->preserveAspect);
    EXPECT_FALSE(icon->raycastTarget);
    EXPECT_FLOAT_EQ(Element(&icon->rectTransform())->preferredWidth(), 24);
    // An unknown icon name still returns an Image, merely without a sprite, so callers can use the
    // result without a null check.
    EXPECT_EQ(UiKit::Icon(root, "ic_missing_one", 24, "text")->sprite(), nullptr);

    RectTransform* tile = UiKit::Tile(root, "ic_words", "primarySoft", "text");
    EXPECT_EQ(tile->name, "Tile");
    EXPECT_EQ(tile->GetComponent<engine::Image>()->sprite(), Sprites::Fill(Theme::Radius().md));
    // A tile does not catch touches, so it does not get in the way of a tap area on the card that
    // holds it.
    EXPECT_FALSE(tile->GetComponent<engine::Image>()->raycastTarget);
    EXPECT_EQ(tile->sizeDelta(), (Vector2{48, 48}));
    ASSERT_EQ(ChildNames(*tile), std::vector<std::string>{"Icon"});
    const RectTransform* inner = tile->GetChild(0);
    // The icon is anchored at the centre: 24 inside 48 leaves 12 on each side.
    EXPECT_EQ(inner->anchorMin(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(inner->sizeDelta(), (Vector2{24, 24}));
}

TEST_F(UiKitTest, PrimaryButtonWithArrow) {
    int clicks = 0;
    engine::Button* button = UiKit::PrimaryButton(root, "ادامه", [&] { ++clicks; });
    RectTransform* box = &button->rectTransform();
    EXPECT_EQ(box->name, "Button");
    EXPECT_FLOAT_EQ(Element(box)->preferredHeight(), static_cast<float>(Theme::Size().button));
    EXPECT_EQ(box->GetComponent<engine::Image>()->color, Theme::C("primary"));
    EXPECT_EQ(ChildNames(*box), (std::vector<std::string>{"Label", "Icon"}));

    const RectTransform* label = box->Find("Label");
    // The left inset makes room for the arrow: it starts at 16 and is 22 wide, so it ends at 38,
    // and 46 leaves a gap of 8 before the caption. Changing the arrow's size or offset means
    // changing this inset as well.
    EXPECT_TRUE(IsStretched(*label, 46, 0, 16, 0));
    // The insets already sit in the label's rectangle, so padding inside the label as well would
    // count them twice.
    EXPECT_FLOAT_EQ(label->GetComponent<PersianLabel>()->Padding, 0);
    EXPECT_EQ(label->GetComponent<engine::Text>()->alignment, TextAnchor::MiddleRight);
    EXPECT_EQ(label->GetComponent<engine::Text>()->color, Theme::C("onPrimary"));

    const RectTransform* arrow = box->Find("Icon");
    EXPECT_EQ(arrow->GetComponent<engine::Image>()->spriteKey(), "Icons/ic_forward");
    // The arrow hangs on the left edge, which is where a right-to-left caption ends.
    EXPECT_EQ(arrow->anchorMin(), (Vector2{0, 0.5f}));
    EXPECT_EQ(arrow->pivot(), (Vector2{0, 0.5f}));
    EXPECT_EQ(arrow->sizeDelta(), (Vector2{22, 22}));
    EXPECT_EQ(arrow->anchoredPosition(), (Vector2{16, 0}));

    const engine::ColorBlock& colors = button->colors();
    // The icon button further down expects the same pressed colour, so a change of the press tint
    // concerns both kinds of button.
    EXPECT_EQ(colors.pressedColor, (engine::Color{0.82f, 0.82f, 0.82f, 1}));
    EXPECT_EQ(colors.highlightedColor, engine::Color::White());
    EXPECT_EQ(colors.disabledColor, (engine::Color{1, 1, 1, 0.45f}));
    EXPECT_FLOAT_EQ(colors.fadeDuration, 0.05f);
    EXPECT_FLOAT_EQ(colors.colorMultiplier, 1);
    // The tint has to act on the button's own box, not on its label or icon.
    EXPECT_EQ(button->targetGraphic(), box->GetComponent<engine::Image>());
    button->Press();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiKitTest, ButtonsWithoutArrowOutlineIconAndTapArea) {
    // A null callback is accepted. Without the arrow the left inset drops to 16 like the right
    // one, so the caption is centred in the whole button, and the icon child is not created at
    // all.
    engine::Button* centred = UiKit::PrimaryButton(root, "ادامه", nullptr, "surface2", "text", false);
    const RectTransform* label = centred->rectTransform().Find("Label");
    EXPECT_TRUE(IsStretched(*label, 16, 0, 16, 0));
    EXPECT_EQ(label->GetComponent<engine::Text>()->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(centred->rectTransform().Find("Icon"), nullptr);

    engine::Button* outline = UiKit::OutlineButton(root, "بعداً", nullptr);
    EXPECT_EQ(outline->rectTransform().GetComponent<engine::Image>()->color, engine::Color::Clear());
    // The border comes before the label among the children, as it does in a bordered chip.
    EXPECT_EQ(ChildNames(outline->rectTransform()), (std::vector<std::string>{"Border", "Label"}));
    EXPECT_EQ(outline->rectTransform().Find("Border")->GetComponent<engine::Image>()->color,
              Theme::C("lineStrong"));

    int taps = 0;
    // The button is 48 square around an icon of 24, so the area that takes a press is larger than
    // the picture. The counter is captured by reference and shared with the tap area below.
    engine::Button* icon = UiKit::IconButton(root, "ic_close", [&] { ++taps; });
    EXPECT_EQ(icon->rectTransform().name, "IconButton");
    EXPECT_EQ(icon->rectTransform().sizeDelta(), (Vector2{48, 48}));
    EXPECT_EQ(icon->rectTransform().Find("Icon")->GetComponent<engine::Image>()->color, Theme::C("text2"));
    EXPECT_EQ(icon->rectTransform().Find("Icon")->sizeDelta(), (Vector2{24, 24}));
    EXPECT_EQ(icon->colors().pressedColor, (engine::Color{0.82f, 0.82f, 0.82f, 1}));
    icon->Press();
    EXPECT_EQ(taps, 1);

    RectTransform* card = UiKit::Obj("Card", root);
    // The card has no graphic of its own, so TapArea adds a clear one to catch the pointer. It
    // uses no transition, as there is nothing visible to tint.
    engine::Button* tap = UiKit::TapArea(card, [&] { ++taps; });
    EXPECT_EQ(tap->transition(), engine::Transition::None);
    auto* catcher = card->GetComponent<engine::Image>();
    ASSERT_NE(catcher, nullptr);
    EXPECT_EQ(catcher->color, engine::Color::Clear());
    EXPECT_TRUE(catcher->raycastTarget);
    tap->Press();
    // The counter already stood at 1 from the icon button, so 2 means exactly one more call.
    EXPECT_EQ(taps, 2);
    // An existing graphic is used, and made to catch the pointer.
    engine::Image* divider = UiKit::Divider(root);
    UiKit::TapArea(&divider->rectTransform(), nullptr);
    EXPECT_TRUE(divider->raycastTarget);
    EXPECT_EQ(divider->rectTransform().GetComponents<engine::Image>().size(), 1u);
}

TEST_F(UiKitTest, ChipsAndBadges) {
    // The null argument after the icon name is the icon's colour, which then follows the text
    // colour. The last one given here asks for a dot in that colour.
    RectTransform* chip = UiKit::Chip(root, "آماده", "surface", "text", "ic_mic", std::nullopt, "primary");
    const float height = static_cast<float>(Theme::Size().chip);
    EXPECT_EQ(chip->name, "Chip");
    EXPECT_FLOAT_EQ(Element(chip)->preferredHeight(), height);
    // Half the height as radius makes the ends fully round. It follows the actual height, so the
    // chip of height 36 below gets a radius of 18.
    EXPECT_EQ(chip->GetComponent<engine::Image>()->sprite(), Sprites::Fill(height * 0.5f));
    auto* row = chip->GetComponent<engine::HorizontalLayoutGroup>();
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->spacing(), 6);
    EXPECT_TRUE(row->reverseArrangement());
    EXPECT_EQ(row->padding(), (engine::RectOffset{12, 12, 0, 0}));
    // The row runs in reverse, so the first child, the dot, ends up at the far right, followed
    // leftwards by the icon and the caption.
    EXPECT_EQ(ChildNames(*chip), (std::vector<std::string>{"Dot", "Icon", "Label"}));
    EXPECT_FLOAT_EQ(Element(chip->Find("Dot"))->preferredWidth(), 8);
    EXPECT_EQ(chip->Find("Icon")->GetComponent<engine::Image>()->color, Theme::C("text"));  // icon in fg
    EXPECT_TRUE(chip->Find("Label")->GetComponent<PersianLabel>()->NoWrap);
    EXPECT_EQ(chip->Find("Label")->GetComponent<engine::Text>()->font()->Name(), "Vazirmatn-SemiBold");

    RectTransform* tall =
        UiKit::Chip(root, "x", "surface", "text", std::nullopt, std::nullopt, std::nullopt, "line", 36);
    EXPECT_EQ(tall->GetComponent<engine::Image>()->sprite(), Sprites::Fill(18));
    EXPECT_EQ(ChildNames(*tall), (std::vector<std::string>{"Border", "Label"}));

    RectTransform* badge = UiKit::Badge(root, "۱۲");
    EXPECT_EQ(badge->name, "Badge");
    EXPECT_EQ(badge->GetComponent<engine::Image>()->sprite(), Sprites::Fill(16));
    EXPECT_FALSE(badge->GetComponent<engine::Image>()->raycastTarget);
    EXPECT_FLOAT_EQ(Element(badge)->preferredHeight(), 32);
    // The minimum width equals the height and the radius is half of it, so a badge with a short
    // number is a circle, and a longer number widens it into a pill.
    EXPECT_FLOAT_EQ(Element(badge)->minWidth(), 32);
    EXPECT_EQ(badge->GetComponent<engine::HorizontalLayoutGroup>()->padding(),
              (engine::RectOffset{8, 8, 0, 0}));
    EXPECT_EQ(badge->Find("Label")->GetComponent<engine::Text>()->font()->Name(), "Vazirmatn-Bold");

    // The chip is as wide as its content once laid out: padding, dot, icon, spacing and the caption.
    RectTransform* bar = UiKit::Obj("Bar", root);
    bar->SetSizeDelta({360, 40});
    // The chip needs a parent row here: it is the row's layout that gives the chip its preferred
    // width.
    UiKit::HStack(bar);
    RectTransform* sized = UiKit::Chip(bar, "آماده", "surface", "text", "ic_mic", std::nullopt, "primary");
    ui.ForceLayout(*bar);
    const float caption = engine::LayoutUtility::GetPreferredWidth(*sized->Find("Label"));
    // Two paddings of 12, the dot of 8, the icon of 16 and two gaps of 6 make 60, plus the
    // caption's own width.
    EXPECT_NEAR(sized->rect().width, 12 + 8 + 6 + 16 + 6 + caption + 12, 1e-3f);
}

TEST_F(UiKitTest, InputWithAPersianPlaceholder) {
    engine::InputField* field =
        UiKit::Input(root, "شماره‌ی موبایل", engine::ContentType::Phone);
    RectTransform* box = &field->rectTransform();
    EXPECT_EQ(box->name, "Input");
    EXPECT_FLOAT_EQ(Element(box)->preferredHeight(), 48);
    EXPECT_EQ(box->GetComponent<engine::Image>()->color, Theme::C("bg"));
    EXPECT_EQ(field->contentType(), engine::ContentType::Phone);
    EXPECT_EQ(ChildNames(*box), (std::vector<std::string>{"Border", "Text", "Placeholder"}));

    engine::Text* typed = field->textComponent();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->rectTransform().name, "Text");
    // Typed text is inset through its rectangle, while the placeholder gets the same 12 through
    // its label's padding. The two have to be changed together to keep the margins equal.
    EXPECT_TRUE(IsStretched(typed->rectTransform(), 12, 0, 12, 0));
    // Typed text is set from the left, whereas the Persian hint below is turned to the right.
    EXPECT_EQ(typed->alignment, TextAnchor::MiddleLeft);
    EXPECT_EQ(typed->font()->Name(), "Vazirmatn-Regular");
    EXPECT_FLOAT_EQ(typed->fontSize(), static_cast<float>(Theme::Type(TextStyle::Body).size));
    EXPECT_EQ(typed->rectTransform().GetComponent<PersianLabel>(), nullptr);  // typed text is shown as typed

    RectTransform* hint = box->Find("Placeholder");
    EXPECT_EQ(field->placeholder(), hint->GetComponent<engine::Text>());
    auto* label = hint->GetComponent<PersianLabel>();
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->Padding, 12);
    // Value returns the text as it was given, not the shaped form that the text component holds.
    EXPECT_EQ(label->Value(), "شماره‌ی موبایل");
    EXPECT_EQ(hint->GetComponent<engine::Text>()->alignment, TextAnchor::MiddleRight);
    EXPECT_EQ(hint->GetComponent<engine::Text>()->color, Theme::C("text2"));
}

TEST_F(UiKitTest, ScrollList) {
    RectTransform* page = UiKit::Obj("Page", root);
    UiKit::VStack(page);
    engine::ScrollRect* scroll = nullptr;
    // The returned rectangle is the content, where rows belong; the scroll component comes back
    // through the pointer argument.
    RectTransform* content = UiKit::ScrollList(page, &scroll, 8, UiKit::Pad(16));
    ASSERT_NE(scroll, nullptr);
    RectTransform* list = &scroll->rectTransform();
    EXPECT_EQ(list->name, "Scroll");
    // The list takes the height left over in the page's column instead of asking for a fixed one.
    EXPECT_FLOAT_EQ(Element(list)->flexibleHeight(), 1);
    EXPECT_EQ(content->Path(), list->Path() + "/Viewport/Content");

    RectTransform* viewport = list->Find("Viewport");
    EXPECT_TRUE(IsStretched(*viewport));
    EXPECT_NE(viewport->GetComponent<engine::RectMask>(), nullptr);
    // An alpha of 0.003 is less than one step in 255, so the image is practically invisible, yet
    // it gives the viewport a graphic that catches touches between the rows.
    EXPECT_EQ(viewport->GetComponent<engine::Image>()->color, (engine::Color{0, 0, 0, 0.003f}));
    EXPECT_TRUE(viewport->GetComponent<engine::Image>()->raycastTarget);

    // The content spans the viewport's width and hangs from its top edge with the pivot at the
    // top, so it grows downwards as rows are added and its first row keeps its place.
    EXPECT_EQ(content->anchorMin(), (Vector2{0, 1}));
    EXPECT_EQ(content->anchorMax(), (Vector2{1, 1}));
    EXPECT_EQ(content->pivot(), (Vector2{0.5f, 1}));
    auto* stack = content->GetComponent<engine::VerticalLayoutGroup>();
    EXPECT_FLOAT_EQ(stack->spacing(), 8);
    EXPECT_EQ(stack->padding(), UiKit::Pad(16));
    // The fitter sets the content's height from what the stack prefers; without it the content
    // would not grow with its rows.
    EXPECT_EQ(content->GetComponent<engine::ContentSizeFitter>()->verticalFit(),
              engine::FitMode::PreferredSize);

    EXPECT_EQ(scroll->content(), content);
    EXPECT_EQ(scroll->viewport(), viewport);
    EXPECT_FALSE(scroll->horizontal);
    EXPECT_TRUE(scroll->vertical);
    EXPECT_EQ(scroll->movementType, engine::MovementType::Clamped);
    EXPECT_FLOAT_EQ(scroll->scrollSensitivity, 30);

    // Rows make the content grow.
    for (int i = 0; i < 3; ++i)
        UiKit::Size(UiKit::Obj("Row", content), 40);
    ui.ForceLayout(*content);
    // Three rows of 40, two gaps of 8 and 16 of padding at either end make 168.
    EXPECT_FLOAT_EQ(content->rect().height, 16 + 40 * 3 + 8 * 2 + 16);
}

TEST_F(UiKitTest, WrappedPersianLabelsInAStackDoNotOverlap) {
    RectTransform* column = UiKit::Obj("Column", root);
    // The column is too narrow for the first sentence on one line but has height to spare. With a
    // spacing of 0 in the stack, a height that is too small would show directly as an overlap.
    column->SetSizeDelta({200, 600});
    UiKit::VStack(column, 0);
    PersianLabel* first = UiKit::Label(column,
                                       "امروز دوازده واژه‌ی تازه یاد گرفتی و فردا دوباره مرورشان "
                                       "می‌کنیم");
    PersianLabel* second = UiKit::Label(column, "آخرین تمرین دیروز بود", TextStyle::Caption);
    // Where the text breaks depends on the width that the layout assigns, so the layout and then
    // an update must run before the text and positions are read.
    ui.ForceLayout(*column);
    ui.Update(0);
    const std::string shown = first->T()->text();
    // The sentence passed in contains no line break, so one found here was put in by the label.
    EXPECT_NE(shown.find('\n'), std::string::npos) << "expected the first label to wrap";
    const RectTransform& a = first->rectTransform();
    const RectTransform& b = second->rectTransform();
    // Here y grows downwards, so the second label has to start at or below the end of the first;
    // 0.01 absorbs rounding.
    EXPECT_GE(TopLeft(b).y, TopLeft(a).y + first->T()->preferredHeight() - 0.01f);
    // The assigned height must match the wrapped text, not the single line it would have been
    // before wrapping.
    EXPECT_FLOAT_EQ(a.rect().height, first->T()->preferredHeight());
}
