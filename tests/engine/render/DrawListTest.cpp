// Draw-list building without GL: batching by texture and clip, culling, nine-slice geometry, sprite
// texel rectangles and glyph quads.
#include "engine/render/DrawList.h"

#include <gtest/gtest.h>

#include "engine/io/Sprite.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextGenerator.h"

namespace engine {
namespace {

// Builds draw lists in memory and compares their vertices and commands with values worked out by
// hand. Reset sets the screen size and empties the list. Each visible quad then adds four vertices
// and six indices, and joins the previous command when texture and clip are the same. Screen
// positions count up from the bottom-left corner while texel rows count down from the top, which
// is why the larger v belongs to the lower vertices. White leaves the texture's colours untinted.
const Rgba8 White{255, 255, 255, 255};

TEST(DrawListTest, BatchesByTextureAndClip) {
    // Same size and content, so only the identity of the texture can separate the batches.
    auto a = std::make_shared<Texture>(4, 4), b = std::make_shared<Texture>(4, 4);
    DrawList list;
    list.Reset(100, 100);
    list.AddQuad(a, {0, 0, 10, 10}, {0, 0, 4, 4}, White);
    list.AddQuad(a, {10, 0, 10, 10}, {0, 0, 4, 4}, White);
    list.AddQuad(b, {20, 0, 10, 10}, {0, 0, 4, 4}, White);
    list.PushClip({0, 0, 50, 50});
    list.AddQuad(b, {30, 0, 10, 10}, {0, 0, 4, 4}, White);
    list.PushClip({25, 0, 100, 100});
    EXPECT_EQ(list.CurrentClip(), Rect(25, 0, 25, 50));  // nested clips intersect
    list.PopClip();
    list.PopClip();
    list.PopClip();  // one too many keeps the screen clip
    list.AddQuad(b, {40, 0, 10, 10}, {0, 0, 4, 4}, White);

    // Five quads in four commands: the two with a merge, while the three with b stay apart because
    // the clip changes between them. The inner clip had no quads and leaves no command.
    ASSERT_EQ(list.Commands().size(), 4u);
    EXPECT_EQ(list.Commands()[0].texture, a);
    EXPECT_EQ(list.Commands()[0].indexCount, 12u);
    EXPECT_EQ(list.Commands()[1].texture, b);
    EXPECT_EQ(list.Commands()[2].clip, Rect(0, 0, 50, 50));
    EXPECT_EQ(list.Commands()[3].clip, Rect(0, 0, 100, 100));
    // The earlier commands hold 12, 6 and 6 indices, so the last one starts at 24.
    EXPECT_EQ(list.Commands()[3].firstIndex, 24u);
    EXPECT_EQ(list.Vertices().size(), 20u);

    list.Reset(10, 10);
    EXPECT_TRUE(list.Commands().empty());
    EXPECT_TRUE(list.Vertices().empty());
}

// Only the last of the five rectangles may leave vertices, so a total of four proves that the
// others were dropped.
TEST(DrawListTest, SkipsInvisibleQuads) {
    DrawList list;
    list.Reset(100, 100);
    list.AddRect({200, 0, 10, 10}, White);         // off screen
    list.AddRect({0, 0, 10, 10}, {255, 0, 0, 0});  // transparent
    list.AddRect({0, 0, 0, 10}, White);            // empty
    list.PushClip({50, 50, 10, 10});
    list.AddRect({0, 0, 40, 40}, White);   // outside the mask
    // It spans x 55 to 65 and y 0 to 55, the mask 50 to 60 on both axes, so they share x 55 to 60
    // and y 50 to 55.
    list.AddRect({55, 0, 10, 55}, White);  // straddles it: kept, the scissor cuts it
    EXPECT_EQ(list.Vertices().size(), 4u);
}

TEST(DrawListTest, QuadCornersAndTexelsFollowTheConventions) {
    DrawList list;
    list.Reset(100, 100);
    // The screen corners are (10, 20) and (40, 60); the texels run from 1 to 4 in u and from 2 to
    // 6 in v. A null texture is allowed.
    list.AddQuad(nullptr, {10, 20, 30, 40}, {1, 2, 3, 4}, {1, 2, 3, 4});
    const auto& v = list.Vertices();
    ASSERT_EQ(v.size(), 4u);
    // Bottom-left on screen samples the texel rectangle's bottom (largest v).
    EXPECT_EQ(v[0].x, 10);
    EXPECT_EQ(v[0].y, 20);
    EXPECT_EQ(v[0].u, 1);
    EXPECT_EQ(v[0].v, 6);
    // Vertex 2 is the opposite corner, top-right on screen, and so takes the smallest v.
    EXPECT_EQ(v[2].x, 40);
    EXPECT_EQ(v[2].y, 60);
    EXPECT_EQ(v[2].u, 4);
    EXPECT_EQ(v[2].v, 2);
    EXPECT_EQ(v[0].color, (Rgba8{1, 2, 3, 4}));
    // Channels are rounded and clamped: 0.5 gives 127.5 and becomes 128, and 2 becomes 255.
    EXPECT_EQ(Rgba8::From(Color(1, 0.5f, 0, 2)), (Rgba8{255, 128, 0, 255}));
}

TEST(DrawListTest, SpriteTexelsCountFromTheTop) {
    auto texture = std::make_shared<Texture>(64, 32);
    Sprite sprite;
    sprite.texture = texture;
    sprite.x = 8;
    sprite.y = 4;  // from the bottom
    sprite.width = 16;
    sprite.height = 10;
    // The sprite's y is turned over: 32 - 4 - 10 = 18 rows lie above it.
    EXPECT_EQ(DrawList::SpriteUv(sprite), Rect(8, 18, 16, 10));
}

// Reduces vertex coordinates to the distinct grid lines. Sorting comes first because unique
// removes only neighbouring duplicates.
std::vector<float> Sorted(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

TEST(DrawListTest, NineSliceKeepsCornersAndShrinksBorders) {
    struct Case {
        const char* name;
        Rect rect;
        Borders screen;
        std::vector<float> xs, ys;
    };
    // Borders are given as left, bottom, right, top. In the uneven case the top border is 0, so
    // two lines meet at y 60 and three remain. In the last case borders of 10 + 10 must fit a
    // width of 10, so each shrinks to 5 and the middle column vanishes, while the vertical borders
    // keep their 10.
    std::vector<Case> cases = {
        {"roomy", {0, 0, 100, 60}, {10, 10, 10, 10}, {0, 10, 90, 100}, {0, 10, 50, 60}},
        {"uneven", {0, 0, 100, 60}, {5, 10, 20, 0}, {0, 5, 80, 100}, {0, 10, 60}},
        {"narrower than the borders", {0, 0, 10, 60}, {10, 10, 10, 10}, {0, 5, 10}, {0, 10, 50, 60}},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.Reset(200, 200);
        // The borders in texels stay at 10 while those on screen vary, so the lines found must
        // come from the screen borders.
        list.AddNineSlice(nullptr, c.rect, {0, 0, 40, 40}, {10, 10, 10, 10}, c.screen, White);
        std::vector<float> xs, ys;
        for (const DrawVertex& v : list.Vertices()) {
            xs.push_back(v.x);
            ys.push_back(v.y);
        }
        EXPECT_EQ(Sorted(xs), c.xs) << c.name;
        EXPECT_EQ(Sorted(ys), c.ys) << c.name;
    }
    // Texels: the corner quad (first, bottom-left) spans the texture's bottom-left 10 × 10 texels.
    DrawList list;
    list.Reset(200, 200);
    // Screen borders of 20 over texel borders of 10: the corner is drawn at twice its size, yet
    // must still sample only its own 10 texels.
    list.AddNineSlice(nullptr, {0, 0, 100, 100}, {0, 0, 40, 40}, {10, 10, 10, 10}, {20, 20, 20, 20}, White,
                      false);
    EXPECT_EQ(list.Vertices().size(), 8u * 4u);  // no centre
    EXPECT_EQ(list.Vertices()[0].u, 0);
    EXPECT_EQ(list.Vertices()[0].v, 40);
    EXPECT_EQ(list.Vertices()[2].u, 10);
    EXPECT_EQ(list.Vertices()[2].v, 30);
    EXPECT_EQ(list.Vertices()[2].x, 20);
}

TEST(DrawListTest, TextBecomesGlyphQuadsFromTheAtlas) {
    FontPtr font =
        Font::FromFile(std::string(VELUNORA_SOURCE_DIR) + "/resources/Fonts/Vazirmatn-Regular.ttf");
    TextSettings s;
    // A plain pointer, so the font must stay alive while the settings are used.
    s.font = font.get();
    s.fontSize = 10;
    s.rect = {0, 0, 200, 50};
    TextLayout layout = TextGenerator::Generate("Ab c", s);
    DrawList list;
    list.Reset(800, 600);
    list.AddText(layout, *font, 10, 2.0f, 100, 50, White);  // 20-pixel glyphs
    ASSERT_EQ(list.Vertices().size(), 3u * 4u);             // the space draws nothing
    ASSERT_EQ(list.Commands().size(), 1u);
    // Size 10 at scale 2 is looked up as the 20-pixel atlas; one command means all three glyphs
    // came from its first page.
    EXPECT_EQ(list.Commands()[0].texture, font->Atlas(20).Pages().at(0));

    // The 'A' quad sits on the baseline at its pen position, whole pixels on both axes.
    const AtlasGlyph& a = font->Atlas(20).Get(U'A', 0);
    // Layout units are scaled by 2 and moved by the origin's 50 before rounding; rounding earlier
    // could land on another pixel.
    float baseline = std::round(50 + layout.glyphs[0].baseline * 2);
    const DrawVertex& bottomLeft = list.Vertices()[0];
    EXPECT_FLOAT_EQ(bottomLeft.x, 100 + float(a.left));
    // The bitmap's top is measured up from the baseline, so subtracting its height gives the lower
    // edge.
    EXPECT_FLOAT_EQ(bottomLeft.y, baseline + float(a.top - a.height));
    EXPECT_FLOAT_EQ(bottomLeft.u, float(a.x));
    EXPECT_FLOAT_EQ(bottomLeft.v, float(a.y + a.height));
    // Each later glyph starts near its own pen position.
    EXPECT_NEAR(list.Vertices()[4].x - float(font->Atlas(20).Get(U'b', 0).left), 100 + layout.glyphs[1].x * 2,
                1.0f);
}

}  // namespace
}  // namespace engine
