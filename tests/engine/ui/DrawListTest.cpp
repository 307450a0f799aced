// The draw-list build: quads in screen pixels for plain, whole-sprite and nine-sliced images, tints and
// fades, mask clipping, drawing order, and text glyphs from a real font.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/text/Font.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

// One drawn rectangle, flattened out of the draw list so that tests can compare pixel rect, texel
// rect, tint, texture and clip by value. Tests set up nodes, build the list, turn its index runs
// into these and check them by index, so the drawing order is checked along with the contents.
struct Quad {
    Rect rect, uv;
    Rgba8 color;
    TexturePtr texture;
    Rect clip;
};

// Walks the commands in order, so quads of different commands keep their drawing order. Texture
// and clip belong to the command and are copied to each of its quads.
std::vector<Quad> Quads(const DrawList& list) {
    std::vector<Quad> quads;
    for (const DrawCommand& command : list.Commands()) {
        // A quad takes six indices, two triangles, so the step of 6 lands on the first index of
        // each one.
        for (std::uint32_t i = command.firstIndex; i < command.firstIndex + command.indexCount; i += 6) {
            // Indices i and i + 2 must name opposite corners, the lowest and the highest. If the
            // builder changed its index order, every rect here would be wrong.
            const DrawVertex& low = list.Vertices()[list.Indices()[i]];
            const DrawVertex& high = list.Vertices()[list.Indices()[i + 2]];
            // v falls as y rises, so the high corner holds the smaller v and the two are swapped
            // for the uv rect. The colour is read from the low corner alone, which stands for the
            // whole quad.
            quads.push_back({Rect::MinMax(low.x, low.y, high.x, high.y),
                             Rect::MinMax(low.u, high.v, high.u, low.v), low.color, command.texture,
                             command.clip});
        }
    }
    return quads;
}

class DrawListTest : public UiFixture {
  protected:
    DrawListTest() { ui.SetScreenSize(720, 1600); }  // two pixels per canvas unit
    // Rebuilds into the same list each time. The tests count quads after several builds in a row,
    // so BuildDrawList has to replace the old contents and not append to them. The returned quads
    // are copies and outlive the next build.
    std::vector<Quad> Build() {
        ui.BuildDrawList(list);
        return Quads(list);
    }
    DrawList list;
};

TEST_F(DrawListTest, PlainAndSpriteImagesBecomeQuadsInPixels) {
    auto* plain = Place(root, "Plain", 10, 20, 30, 40)->AddComponent<Image>();
    plain->color = Color(1, 0, 0, 0.5f);
    auto texture = std::make_shared<Texture>(64, 32);
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = texture;
    // With y 0 and height 16 in a texture 32 high, the sprite is the bottom half, which is texel
    // rows 16 to 32 counted from the top.
    sprite->x = 16, sprite->y = 0, sprite->width = 32, sprite->height = 16;
    auto* icon = Place(root, "Icon", 100, 100, 20, 20)->AddComponent<Image>();
    icon->SetSprite(sprite, "Icons/ic_test");
    std::vector<Quad> quads = Build();
    ASSERT_EQ(quads.size(), 2u);
    // Two pixels per unit: 10, 20, 30, 40 becomes 20, 40, 60, 80.
    EXPECT_TRUE(Near(quads[0].rect, {20, 40, 60, 80}));
    // Alpha 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(quads[0].color, (Rgba8{255, 0, 0, 128}));
    EXPECT_EQ(quads[0].texture, nullptr);
    EXPECT_TRUE(Near(quads[1].rect, {200, 200, 40, 40}));
    EXPECT_EQ(quads[1].texture, texture);
    // The sprite's rect counts from the texture's bottom; texel rows from its top.
    EXPECT_TRUE(Near(quads[1].uv, {16, 16, 32, 16}));
    EXPECT_TRUE(Near(quads[1].clip, {0, 0, 720, 1600}));

    // Preserve aspect: the 2:1 sprite fits the square by its width, centred by the pivot.
    icon->preserveAspect = true;
    // The position names the pivot, so once the pivot is in the middle the node needs 100 + 20 / 2
    // = 110 to cover the same square as before.
    icon->rectTransform().SetPivot({0.5f, 0.5f});
    icon->rectTransform().SetAnchoredPosition({110, 110});
    quads = Build();
    // The square is 40 pixels wide, so a 2:1 sprite is 20 high. The 20 spare pixels are split
    // evenly, which moves y from 200 to 210.
    EXPECT_TRUE(Near(quads[1].rect, {200, 210, 40, 20}));
}

TEST_F(DrawListTest, SlicedImagesKeepTheirCornersAndScaleBordersByPixelsPerUnit) {
    auto texture = std::make_shared<Texture>(32, 32);
    auto sprite = Sprite::Whole(texture, 100);
    sprite->borderLeft = sprite->borderRight = sprite->borderTop = sprite->borderBottom = 12;
    auto* box = Place(root, "Box", 0, 0, 100, 50)->AddComponent<Image>();
    box->SetSprite(sprite);
    box->SetType(ImageType::Sliced);
    std::vector<Quad> quads = Build();
    ASSERT_EQ(quads.size(), 9u);
    // Corners: 12 texels = 12 units = 24 pixels.
    EXPECT_TRUE(Near(quads[0].rect, {0, 0, 24, 24}));
    // The box is 200 by 100 pixels. Taking 24 off each side leaves 152 by 52 for the centre, which
    // is quad 4 because the nine pieces run row by row from the low corner.
    EXPECT_TRUE(Near(quads[4].rect, {24, 24, 152, 52}));
    EXPECT_TRUE(Near(quads[8].rect, {176, 76, 24, 24}));
    // The piece at y 0 takes the last 12 of the 32 texel rows, 20 to 32, since rows count from the
    // top.
    EXPECT_TRUE(Near(quads[0].uv, {0, 20, 12, 12}));

    box->SetPixelsPerUnitMultiplier(2);  // borders half as wide on screen
    quads = Build();
    EXPECT_TRUE(Near(quads[0].rect, {0, 0, 12, 12}));
    // Leaves out quad 4 only; the eight border pieces stay.
    box->fillCenter = false;
    EXPECT_EQ(Build().size(), 8u);
    // Without a border a sliced image draws whole.
    sprite->borderLeft = sprite->borderRight = sprite->borderTop = sprite->borderBottom = 0;
    // The borders were changed through the shared sprite without setting it again, so each build
    // must read them afresh. fillCenter is still false here, yet the image draws, because that
    // flag matters only when there are borders to slice by.
    EXPECT_EQ(Build().size(), 1u);
}

TEST_F(DrawListTest, ButtonTintsMultiplyTheColourAndFade) {
    RectTransform* node = Place(root, "Button", 0, 0, 50, 50);
    auto* image = node->AddComponent<Image>();
    image->color = Color(0.5f, 1, 1, 1);
    auto* button = node->AddComponent<Button>();
    ColorBlock press;
    press.pressedColor = Color(0.82f, 0.82f, 0.82f, 1);
    press.disabledColor = Color(1, 1, 1, 0.45f);
    // White multiplies to no change, so only the pressed and disabled tints can show in the
    // results below.
    press.highlightedColor = press.selectedColor = Color::White();
    press.fadeDuration = 0.1f;
    button->SetColors(press);
    button->SetTargetGraphic(image);

    // Events take pixels: {40, 40} is canvas point 20, 20, inside the 50-unit button.
    ui.Events().PointerDown(0, {40, 40});
    Frame(0.05f);  // half way from white to the pressed tint
    // Half of the 0.1 s fade takes the tint from 1 to (1 + 0.82) / 2 = 0.91. It multiplies the
    // image's own colour, so red is 0.5 * 0.91.
    EXPECT_EQ(Build()[0].color, Rgba8::From(Color(0.5f * 0.91f, 0.91f, 0.91f, 1)));
    Frame(0.05f);
    EXPECT_EQ(Build()[0].color, Rgba8::From(Color(0.5f * 0.82f, 0.82f, 0.82f, 1)));
    ui.Events().PointerUp(0, {40, 40});
    button->SetInteractable(false);
    // Longer than the whole fade, so the tint has settled on the disabled colour, whose only
    // effect is the 0.45 alpha.
    Frame(0.2f);
    EXPECT_EQ(Build()[0].color, Rgba8::From(Color(0.5f, 1, 1, 0.45f)));

    button->SetTransition(Transition::None);
    // The tint goes away without another frame, and image->color still holds the colour set at the
    // start, as tints are never written into it.
    EXPECT_EQ(Build()[0].color, Rgba8::From(image->color));
}

TEST_F(DrawListTest, EachSelectionStateShowsItsColour) {
    RectTransform* node = Place(root, "Button", 0, 0, 50, 50);
    node->AddComponent<Image>();
    // No target graphic is set here, so the button has to tint the Image on its own node.
    auto* button = node->AddComponent<Button>();
    Place(root, "Floor", 100, 0, 50, 50)->AddComponent<Image>();
    ColorBlock block;
    block.normalColor = Color(1, 0, 0, 1);
    block.highlightedColor = Color(0, 1, 0, 1);
    block.pressedColor = Color(0, 0, 1, 1);
    block.selectedColor = Color(1, 1, 0, 1);
    block.disabledColor = Color(0, 1, 1, 1);
    block.colorMultiplier = 0.5f;
    // A zero fade makes a new state's colour show at once, so no Frame call is needed between an
    // event and its check.
    block.fadeDuration = 0;
    button->SetColors(block);
    auto tint = [&] { return Build()[0].color; };
    // The multiplier scales alpha as well. Each block colour is opaque, so the expected alpha is 1
    // * 0.5.
    auto half = [](Color c) { return Rgba8::From(Color(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.5f)); };

    EXPECT_EQ(tint(), half(block.normalColor));
    ui.Events().PointerDown(0, {120, 20});  // a press that began elsewhere passes over the button
    ui.Events().PointerMove(0, {20, 20});
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Highlighted);
    EXPECT_EQ(tint(), half(block.highlightedColor));
    ui.Events().PointerUp(0, {20, 20});
    // The press did not start on the button, so letting go over it does not select it, and it
    // returns to normal.
    EXPECT_EQ(tint(), half(block.normalColor));
    ui.Events().PointerDown(0, {20, 20});
    EXPECT_EQ(tint(), half(block.pressedColor));
    ui.Events().PointerUp(0, {20, 20});
    // This press did start on the button, which stays selected after the release.
    EXPECT_EQ(tint(), half(block.selectedColor));
    button->SetInteractable(false);
    // Disabled wins over selected, which the button still was from the last press.
    EXPECT_EQ(tint(), half(block.disabledColor));
}

TEST_F(DrawListTest, MasksClipDescendantsButNotThemselves) {
    RectTransform* viewport = Place(root, "Viewport", 10, 10, 100, 100);
    viewport->AddComponent<Image>();
    viewport->AddComponent<RectMask>();
    // Sticks out of the viewport on both sides. The clip travels with the quad's command, so the
    // check is on the clip, not on a trimmed rect.
    Place(viewport, "Row", -20, 50, 200, 100)->AddComponent<Image>();
    RectTransform* inner = Place(viewport, "Inner", 50, 0, 100, 100);
    inner->AddComponent<RectMask>();
    Place(inner, "Deep", 0, 0, 10, 10)->AddComponent<Image>();
    Place(viewport, "Hidden", 0, 0, 10, 10)->AddComponent<Image>()->color = Color::Clear();
    Place(root, "After", 0, 0, 10, 10)->AddComponent<Image>();
    std::vector<Quad> quads = Build();
    // Viewport, Row, Deep and After. Inner has no image, and a fully transparent image such as
    // Hidden adds no quad.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_TRUE(Near(quads[0].clip, {0, 0, 720, 1600}));    // the mask's own image
    EXPECT_TRUE(Near(quads[1].clip, {20, 20, 200, 200}));   // its child
    // Inner starts at 10 + 50 = 60 units and spans pixels 120 to 320. The viewport ends at pixel
    // 220, so 100 pixels of width are left.
    EXPECT_TRUE(Near(quads[2].clip, {120, 20, 100, 200}));  // nested: the intersection
    EXPECT_TRUE(Near(quads[3].clip, {0, 0, 720, 1600}));    // after the mask
}

TEST_F(DrawListTest, DrawingFollowsTreeOrderAndSkipsInactiveNodes) {
    // Each node's red byte serves as its number, so the colours read back from the quads spell out
    // the drawing order. Returning the transform lets calls be nested and chained.
    auto paint = [&](RectTransform* parent, const char* name, std::uint8_t red) {
        auto* image = Place(parent, name, 0, 0, 10, 10)->AddComponent<Image>();
        image->color = Color(red / 255.0f, 0, 0, 1);
        return &image->rectTransform();
    };
    RectTransform* a = paint(root, "A", 1);
    paint(a, "A1", 2);
    paint(root, "B", 3)->SetActive(false);
    RectTransform* c = paint(root, "C", 4);
    // Turns off the image only; the node itself stays active.
    paint(c, "C1", 5)->GetComponent<Image>()->SetEnabled(false);
    paint(c, "C2", 6);
    a->SetAsLastSibling();
    std::vector<int> order;
    for (const Quad& q : Build())
        order.push_back(q.color.r);
    // A was moved last and takes its child A1 along, so C's branch comes first. B is inactive and
    // C1's image is disabled, so 3 and 5 are absent.
    EXPECT_EQ(order, (std::vector<int>{4, 6, 1, 2}));
}

TEST_F(DrawListTest, TextGlyphsComeFromTheFontsAtlas) {
    std::filesystem::path path =
        std::filesystem::path(VELUNORA_SOURCE_DIR) / "resources/Fonts/Vazirmatn-Regular.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no font at " << path;
    // A separate system with its own canvas, so the screen size has to be set again and Build(),
    // which draws the fixture's ui, cannot be used.
    UiSystem real;
    real.SetScreenSize(720, 1600);
    RectTransform* labelNode = Place(&real.CreateCanvas("Canvas")->rectTransform(), "Label", 10, 10, 200, 40);
    auto* label = labelNode->AddComponent<Text>();
    label->SetFont(Font::FromFile(path));
    label->SetFontSize(20);
    label->SetText("Hi");
    label->color = Color::White();
    real.BuildDrawList(list);
    std::vector<Quad> quads = Quads(list);
    ASSERT_EQ(quads.size(), 2u);
    for (const Quad& q : quads) {
        ASSERT_NE(q.texture, nullptr);
        // The label spans pixels 20 to 420 by 20 to 100. Two pixels of slack on the left allow for
        // a glyph that starts slightly before its origin.
        EXPECT_GE(q.rect.x, 20 - 2);
        EXPECT_LE(q.rect.xMax(), 420);
        EXPECT_GE(q.rect.y, 20);
        EXPECT_LE(q.rect.yMax(), 100);
        EXPECT_EQ(q.color, (Rgba8{255, 255, 255, 255}));
    }
    // Glyph quads follow the text from left to right, H before i.
    EXPECT_LT(quads[0].rect.x, quads[1].rect.x);
}

}  // namespace
}  // namespace engine::test
