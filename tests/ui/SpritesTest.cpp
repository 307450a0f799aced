// Generated sprites: cache keys and sharing, texture side and nine-slice border, which corner is which,
// and the outline's alpha band.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/Sprites.h"

using namespace tutor;

namespace {

int Alpha(const engine::Sprite& s, int x, int rowFromTop) {
    const engine::Texture& t = *s.texture;
    return t.Pixels()[(std::size_t(rowFromTop) * t.Width() + x) * 4 + 3];
}

}  // namespace

TEST(Sprites, KeysAreKindThenTheFiveNumbers) {
    EXPECT_EQ(Sprites::Key("f", 12, 12, 12, 12, 0), "f12-12-12-12-0");
    EXPECT_EQ(Sprites::Key("o", 16.5f, 0, 8, 4, 2), "o16.5-0-8-4-2");
}

TEST(Sprites, FillIsCachedWithItsSideAndBorder) {
    engine::SpritePtr a = Sprites::Fill(12);
    // The shape is drawn when first read (the first draw): until then it holds no pixels.
    EXPECT_FALSE(Sprites::Fill(13.25f)->texture->HoldsPixels());
    EXPECT_EQ(Sprites::Fill(13.25f)->texture->Pixels().size(), std::size_t(114) * 114 * 4);
    EXPECT_EQ(a, Sprites::Fill(12));
    EXPECT_EQ(a, Sprites::Make("f", 12, 12, 12, 12, 0));
    EXPECT_NE(a, Sprites::Outline(12, 2));
    ASSERT_NE(a->texture, nullptr);
    EXPECT_EQ(a->texture->Width(), 104);
    EXPECT_EQ(a->texture->Height(), 104);
    EXPECT_FLOAT_EQ(a->borderLeft, 48);
    EXPECT_FLOAT_EQ(a->borderRight, 48);
    EXPECT_FLOAT_EQ(a->borderTop, 48);
    EXPECT_FLOAT_EQ(a->borderBottom, 48);
    EXPECT_FLOAT_EQ(a->pixelsPerUnit, 400);
    EXPECT_FLOAT_EQ(a->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(a->pivotY, 0.5f);
    EXPECT_EQ(a->texture->filterMode, engine::FilterMode::Bilinear);
    EXPECT_EQ(a->texture->wrapMode, engine::WrapMode::Clamp);

    struct Case {
        float radius;
        int side;
    } cases[] = {{48, 392}, {0, 8}, {2.5f, 28}, {16, 136}};
    for (const Case& k : cases) {
        EXPECT_EQ(Sprites::Fill(k.radius)->texture->Width(), k.side) << k.radius;
    }
    EXPECT_FALSE(Sprites::Fill(0)->HasBorder());  // a square needs no slicing
    EXPECT_EQ(Sprites::Circle(), Sprites::Fill(48));
    EXPECT_EQ(Sprites::CircleOutline(2), Sprites::Outline(48, 2));
}

TEST(Sprites, FillIsWhiteWithRoundedCornersWhereAsked) {
    // Only the top-left corner is square.
    engine::SpritePtr s = Sprites::Fill(0, 12, 12, 12);
    const int n = s->texture->Width();
    EXPECT_EQ(Alpha(*s, 0, 0), 255);          // top-left: square
    EXPECT_EQ(Alpha(*s, n - 1, 0), 0);        // top-right: rounded away
    EXPECT_EQ(Alpha(*s, 0, n - 1), 0);        // bottom-left
    EXPECT_EQ(Alpha(*s, n - 1, n - 1), 0);    // bottom-right
    EXPECT_EQ(Alpha(*s, n / 2, n / 2), 255);  // inside
    EXPECT_EQ(Alpha(*s, 0, n / 2), 255);      // the middle of a straight edge is fully covered
    const auto& px = s->texture->Pixels();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i], 255);
        ASSERT_EQ(px[i + 1], 255);
        ASSERT_EQ(px[i + 2], 255);
    }
    // Along the arc the edge is anti-aliased: some pixels are partly covered.
    int partial = 0;
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y)
            partial += Alpha(*s, x, y) > 0 && Alpha(*s, x, y) < 255;
    }
    EXPECT_GT(partial, 0);
}

TEST(Sprites, OutlineHasAlphaOnlyInItsStrokeBand) {
    // Stroke 2 units = 8 pixels; the anti-aliasing adds half a pixel on either side.
    engine::SpritePtr s = Sprites::Outline(12, 2);
    const int n = s->texture->Width();
    ASSERT_EQ(n, 104);
    // Depth below the rounded outer edge (radius 48 px, corner centres 4 px from the centre
    // lines), worked out on its own here. Alpha lies only in the band, and fills its core.
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float ax = std::abs(x + 0.5f - n / 2.0f), ay = std::abs(y + 0.5f - n / 2.0f);
            const float depth = ax > 4 && ay > 4 ? 48 - std::hypot(ax - 4, ay - 4) : 52 - std::max(ax, ay);
            const int alpha = Alpha(*s, x, y);
            if (depth > 8.5f || depth < -0.5f) {
                ASSERT_EQ(alpha, 0) << x << "," << y;
            } else if (depth > 0.5f && depth < 7.5f) {
                ASSERT_EQ(alpha, 255) << x << "," << y;
            }
        }
    }
    // Given up once the GPU holds it, the shape is drawn again the same when its pixels are read.
    const std::vector<std::uint8_t> drawn = s->texture->Pixels();
    EXPECT_TRUE(s->texture->HoldsPixels());
    s->texture->ReleasePixels();
    EXPECT_FALSE(s->texture->HoldsPixels());
    EXPECT_EQ(s->texture->Pixels(), drawn);
}

TEST(Sprites, CoverageOfARoundedSquare) {
    const std::array<float, 4> r{8, 8, 8, 8};
    struct Case {
        const char* name;
        float px, py, half, inset, expected;
    } cases[] = {
        {"centre", 0, 0, 20, 0, 1},
        {"on the straight edge", 20, 0, 20, 0, 0.5f},
        {"half a pixel inside", 19.5f, 0, 20, 0, 1},
        {"half a pixel outside", 20.5f, 0, 20, 0, 0},
        {"corner of the square is outside the arc", 19.5f, 19.5f, 20, 0, 0},
        {"on the arc", 12 + 8 * 0.70710678f, 12 + 8 * 0.70710678f, 20, 0, 0.5f},
        {"inset moves the edge in", 15, 0, 20, 5, 0.5f},
        {"inset past the centre leaves nothing", 0, 0, 20, 20, 0},
        {"inset larger than the radius gives a square corner", 10, 10, 20, 10, 0.5f},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(Sprites::Coverage(k.px, k.py, k.half, r, k.inset), k.expected, 1e-4f) << k.name;
    }
    // Each quadrant takes its own corner's radius (top-left, top-right, bottom-right, bottom-left).
    const std::array<float, 4> one{0, 20, 20, 20};
    EXPECT_FLOAT_EQ(Sprites::Coverage(-19.5f, 19.5f, 20, one, 0), 1);
    EXPECT_FLOAT_EQ(Sprites::Coverage(19.5f, 19.5f, 20, one, 0), 0);
    EXPECT_FLOAT_EQ(Sprites::Coverage(-19.5f, -19.5f, 20, one, 0), 0);
}
