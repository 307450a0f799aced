// Rotation conventions (the avatars depend on them), matrices and the HTML colour notation.
#include <gtest/gtest.h>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"

using namespace engine;

namespace {
// The tolerance is absolute and applies to each component. The default suits vectors of about unit
// size; angles in degrees are compared with the wider 1e-2.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// These three quarter turns fix the sign of rotation about each axis: Y takes forward to right, X
// takes up to forward, Z takes right to up. Flipping the sign of one axis breaks its line.
TEST(Quaternion, PositiveAngleAboutYTurnsForwardIntoRight) {
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), Vector3::Right());
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::Up(), Vector3::Forward());
    ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::Right(), Vector3::Up());
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    Quaternion q = Quaternion::Euler(30, 40, 50);
    // A product of quaternions acts on a vector from right to left, so the 50 degrees about
    // forward come first, then 30 about right, then 40 about up.
    Quaternion manual = Quaternion::AngleAxis(40, Vector3::Up()) *
                        Quaternion::AngleAxis(30, Vector3::Right()) *
                        Quaternion::AngleAxis(50, Vector3::Forward());
    Vector3 v{0.3f, -0.7f, 0.2f};
    ExpectNear(q * v, manual * v);
    ExpectNear(q.EulerAngles(), {30, 40, 50}, 1e-2f);
    // Angles come back in the range from 0 to 360, so -10 is reported as 350.
    ExpectNear(Quaternion::Euler(-10, 350, 5).EulerAngles(), {350, 350, 5}, 1e-2f);
}

TEST(Quaternion, FromToAndSlerp) {
    ExpectNear(Quaternion::FromToRotation({0, 0, 1}, {0, 1, 0}) * Vector3{0, 0, 2}, {0, 2, 0});
    // Opposite vectors have a zero cross product and so give no axis; the rotation still has to be
    // a valid half turn.
    ExpectNear(Quaternion::FromToRotation({1, 0, 0}, {-1, 0, 0}) * Vector3{1, 0, 0}, {-1, 0, 0});
    Quaternion half = Quaternion::Slerp(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(Quaternion::Angle(half, Quaternion::Euler(0, 45, 0)), 0, 1e-2f);
    // A factor above 1 is clamped, so 2.0 gives the end rotation and not one of 180 degrees.
    EXPECT_EQ(Quaternion::Slerp(Quaternion::Identity(), Quaternion::Euler(0, 90, 0), 2.0f).w,
              Quaternion::Euler(0, 90, 0).Normalized().w);
}

TEST(Matrix4x4, TrsMatchesTheQuaternionAndInverts) {
    Quaternion q = Quaternion::Euler(10, 20, 30);
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, q, {2, 2, 2});
    Vector3 p{0.5f, -1, 4};
    // TRS scales first, then rotates, then translates.
    ExpectNear(m.MultiplyPoint3x4(p), q * (p * 2.0f) + Vector3{1, 2, 3});
    ExpectNear(m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p);
}

TEST(Color, ParsesHtmlNotation) {
    struct Case {
        // Short forms double each digit, so #0F84 reads as 00 FF 88 44. Without alpha digits the
        // alpha is FF. Names match in either case, and five digits are refused.
        const char* text;
        std::optional<std::string> rgba;
    } cases[] = {
        {"#FF8000", "#FF8000FF"}, {"#ff800080", "#FF800080"}, {"#0F8", "#00FF88FF"},
        {"#0F84", "#00FF8844"},   {"red", "#FF0000FF"},       {"White", "#FFFFFFFF"},
        {"#12345", std::nullopt}, {"#GG0000", std::nullopt},  {"", std::nullopt},
        {"nosuch", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = Color::ParseHtml(c.text);
        ASSERT_EQ(parsed.has_value(), c.rgba.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->ToHtmlRgba(), *c.rgba) << c.text;
        }
    }
}

TEST(Rect, IntersectAndContain) {
    Rect a{0, 0, 10, 10}, b{5, 5, 10, 10};
    EXPECT_EQ(Rect::Intersect(a, b), (Rect{5, 5, 5, 5}));
    // The overlap of these two would be 10 - 20 = -10 wide; it is reported as 0, not as a negative
    // width.
    EXPECT_EQ(Rect::Intersect(a, Rect{20, 20, 1, 1}).width, 0);
    EXPECT_TRUE(a.Contains({0, 0}));
    // The left and top edges belong to the rectangle, but x = 0 + 10 is already outside.
    EXPECT_FALSE(a.Contains({10, 5}));
}
