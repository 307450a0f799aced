/*
 * Builds a stylised face from a set of expression parameters and turns the result into meshes with
 * morph targets. One function computes the whole geometry for one expression, placing eyes, brows,
 * mouth and blush on the head by asking for the skin's depth at a given x and y. The mesh builder
 * runs it once for the neutral face and once per channel, then stores the vertex differences. This
 * works only because the number and order of pieces and vertices depend on the style and never on
 * the expression.
 */
#include "tools/make-characters/Face.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace characters {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
// The face looks along negative z, so subtracting from z brings a point towards the viewer and
// adding to it sinks the point into the head.
const Vector3 Front{0, 0, -1};

// Width factor of the head at height y: 1 from the middle upwards, falling smoothly to 1 -
// ChinTaper at the very bottom. A ChinTaper of 0.3 would leave 0.7 of the width there.
float Taper(const FaceStyle& s, float y) {
    return 1 - s.ChinTaper * Smoothstep(0.0f, -1.0f, y / s.HeadRadii.y);
}

float Gauss(Vector3 p, Vector3 c, float r) {
    Vector3 d = p - c;
    return std::exp(-(d.x * d.x + d.y * d.y) / (r * r));
}

// The eye's sclera surface z at (x, y) for an eye at e with radii r (front half).
float EyeZ(Vector3 e, Vector3 r, float x, float y) {
    // Outside the eye's outline the root is clamped to zero, so the result is the eye's centre
    // depth and not a NaN.
    float dx = (x - e.x) / r.x, dy = (y - e.y) / r.y;
    return e.z - r.z * std::sqrt(std::max(0.0f, 1 - dx * dx - dy * dy));
}

}  // namespace

// Depth of the neutral skin at (x, y). It undoes the taper by dividing x by t, solves the plain
// ellipsoid for z, then applies the same flattening of up to 8% towards the chin as the head in
// BuildFace. The two formulas must change together, or features placed with this will sink into
// the skin or float off it. Jaw and cheek movement is not included, and ChinTaper must stay below
// 1 because t is a divisor. Beyond the outline the depth is 0.
float FrontZ(const FaceStyle& s, float x, float y) {
    float t = Taper(s, y);
    float x0 = x / t;
    float k = 1 - (x0 / s.HeadRadii.x) * (x0 / s.HeadRadii.x) - (y / s.HeadRadii.y) * (y / s.HeadRadii.y);
    return -s.HeadRadii.z * std::sqrt(std::max(0.0f, k)) *
           (1 - 0.08f * Smoothstep(0.0f, -1.0f, y / s.HeadRadii.y));
}

// Computes all pieces for one expression. Loop counts and grid sizes must stay independent of p,
// because FaceMeshes subtracts the results vertex by vertex; a feature that is closed or hidden is
// therefore squeezed thin and not left out. In the two-element parameters, index 0 is the side at
// positive x, which ArkitChannels names Left.
std::vector<FacePiece> BuildFace(const FaceParams& p, const FaceStyle& s) {
    std::vector<FacePiece> out;
    const Vector3 R = s.HeadRadii;

    // -- Head skin with the jaw, cheeks and nose --------------------------------------------------------
    Part head = Ellipsoid({}, R, 48, 32, [&](Vector3 v) {
        float t = Taper(s, v.y);
        Vector3 q{v.x * t, v.y, v.z * (1 - 0.08f * Smoothstep(0.0f, -1.0f, v.y / R.y))};
        // Weight that is 0 on the back half and reaches 1 at 60% of the depth towards the face, so
        // that the jaw and cheeks move without dragging the back of the head along.
        float front = Smoothstep(0.0f, -0.6f * R.z, q.z);
        q.y -= p.Jaw * 0.012f * Smoothstep(-0.035f, -0.09f, q.y) * front;
        for (int side = 0; side < 2; ++side) {
            float sx = side == 0 ? 1.0f : -1.0f;
            float g = Gauss(q, {sx * 0.047f, -0.028f, 0}, 0.022f) * front;
            // The blush further down repeats these two factors to ride along with the cheek;
            // change them in both places.
            q.y += (0.005f * p.CheekSquint[std::size_t(side)] + 0.003f * p.Smile[std::size_t(side)]) * g;
            q.x += sx * 0.007f * p.CheekPuff * g;
        }
        return q;
    });
    float noseY = -0.02f;
    // The nose's centre lies 0.004 behind the skin and its depth radius is 0.008, so about half of
    // that radius sticks out and the rest is buried, which hides the seam.
    Part nose = Ellipsoid({0, noseY, FrontZ(s, 0, noseY) + 0.004f}, {0.0095f, 0.0105f, 0.008f}, 16, 12);
    head.Append(nose);
    if (s.Ears) {
        for (float sx : {1.0f, -1.0f}) {
            Vector3 c{sx * R.x * 0.97f, -0.008f, 0.006f};
            head.Append(Ellipsoid(c, {0.011f, 0.021f, 0.014f}, 16, 12));
        }
    }

    // -- Eyes, lids and lashes --------------------------------------------------------------------------
    Part sclera, iris, pupil, highlight, lashes;
    for (int side = 0; side < 2; ++side) {
        const std::size_t i = std::size_t(side);
        const float sx = side == 0 ? 1.0f : -1.0f;
        float open = 1 + 0.14f * p.Wide[i] - 0.08f * p.Squint[i];
        Vector3 er{s.EyeRadii.x, s.EyeRadii.y * open, s.EyeRadii.z};
        Vector3 e{sx * s.EyeSpacing, s.EyeHeight, FrontZ(s, sx * s.EyeSpacing, s.EyeHeight) + 0.0055f};
        sclera.Append(Ellipsoid(e, er, 24, 16));

        // Iris, pupil and highlight lie on the sclera, moved by where the eye looks.
        float lookX = sx * (p.LookOut[i] - p.LookIn[i]) * 0.0055f;
        float lookY = (p.LookUp[i] - p.LookDown[i]) * 0.0055f;
        Vector3 ic{e.x + lookX, e.y + lookY - 0.001f, 0};
        // Makes a flat-looking disc that takes its depth from the eye's own surface, so it stays
        // on the eyeball when the gaze or the eye opening changes. The lifts used below (0.0003,
        // 0.0005, 0.0007) stack iris, pupil and highlight in that order and keep them from
        // fighting for the same depth.
        auto disc = [&](float radius, float lift, float dx, float dy) {
            return GridFacing(
                24, 3,
                [&](float u, float v) {
                    float a = u * 2 * Pi, rr = radius * v;
                    float x = ic.x + dx + std::cos(a) * rr, y = ic.y + dy + std::sin(a) * rr * 1.08f;
                    return Vector3{x, y, EyeZ(e, er, x, y) - lift};
                },
                Front);
        };
        iris.Append(disc(s.IrisRadius, 0.0003f, 0, 0));
        pupil.Append(disc(s.IrisRadius * 0.46f, 0.0005f, 0, 0));
        // The highlight offsets are not multiplied by sx, so both eyes catch the light on the same
        // side, as from one lamp.
        highlight.Append(disc(s.IrisRadius * 0.24f, 0.0007f, -0.0035f, 0.0042f));
        highlight.Append(disc(s.IrisRadius * 0.11f, 0.0007f, 0.0036f, -0.0030f));

        // Upper lid: covers the eye from the top down to its edge.
        float cover =
            std::clamp(0.1f + 0.9f * p.Blink[i] + 0.25f * p.Squint[i] - 0.1f * p.Wide[i], 0.0f, 1.0f);
        // The lid's ellipsoid is larger than the eye and deeper still, which keeps the lid in
        // front of the sclera and the discs.
        Vector3 lr{er.x * 1.12f, er.y * 1.12f, er.z * 1.25f};
        // Height of the upper lid's edge, arched while open and flat when shut. At rest (cover
        // 0.1) the middle lies at 0.8 + 0.198 - 0.012 = 0.986 eye radii above the centre. At cover
        // 1 it lies at -1 - 0.12 = -1.12 radii, exactly the bottom of the lid ellipsoid, so a
        // blink covers the whole eye.
        auto edgeY = [&](float sAcross) {
            float base = e.y + er.y * (1 - 2 * cover);
            return base + er.y * 0.22f * (1 - sAcross * sAcross) * (1 - cover) - er.y * 0.12f * cover;
        };
        auto lidPoint = [&](float sAcross, float y) {
            float dy = std::clamp((y - e.y) / (lr.y * 1.02f), -1.0f, 1.0f);
            // The floor of 0.04 keeps the lid at least a fifth of its full half-width, so its rows
            // do not shrink to a point at the top and bottom.
            float half = lr.x * std::sqrt(std::max(0.04f, 1 - dy * dy));
            float x = e.x + sAcross * half;
            return Vector3{x, y, EyeZ(e, lr, x, y) - 0.0004f};
        };
        head.Append(Grid(
            16, 8,
            [&](float u, float v) {
                float sa = u * 2 - 1;
                float top = e.y + lr.y;
                return lidPoint(sa, top + (edgeY(sa) - top) * v);
            },
            e));
        // Lower lid, raised by a squint.
        float lower = std::clamp(0.0f + 0.32f * p.Squint[i] + 0.16f * p.CheekSquint[i] + 0.06f * p.Smile[i],
                                 0.0f, 0.6f);
        head.Append(Grid(
            16, 4,
            [&](float u, float v) {
                float sa = u * 2 - 1;
                float bottom = e.y - lr.y;
                float edge = bottom + 2 * er.y * lower + er.y * 0.04f * (1 - sa * sa);
                return lidPoint(sa, bottom + (edge - bottom) * v);
            },
            e));
        // Lashes along the upper lid's edge, flicking out at the outer corner.
        std::vector<Vector3> inner, outer;
        for (int k = 0; k <= 16; ++k) {
            float sa = float(k) / 16 * 2 - 1;
            // The lashes start from the lid's own edge, so they follow it through blinks and
            // squints without any handling of their own.
            Vector3 a = lidPoint(sa * 1.02f, edgeY(sa));
            float outerness = Smoothstep(0.3f, 1.0f, sa * sx);  // towards the outer corner
            Vector3 b = a + Vector3{sx * 0.004f * outerness, 0.0018f + 0.0035f * outerness, -0.0012f};
            inner.push_back(a + Vector3{0, 0, -0.0003f});
            outer.push_back(b);
        }
        lashes.Append(Band(inner, outer, false, Front));
    }

    // -- Brows --------------------------------------------------------------------------------------------
    Part brows;
    for (int side = 0; side < 2; ++side) {
        const std::size_t i = std::size_t(side);
        const float sx = side == 0 ? 1.0f : -1.0f;
        // BrowInnerUp is a single value for both brows, while the others are per side. BrowDown
        // lowers the inner end more than the outer (0.006 against 0.004) and also draws it towards
        // the nose, which gives the angry slant.
        float innerY = s.BrowY + 0.011f * p.BrowInnerUp - 0.006f * p.BrowDown[i] + 0.004f * p.Wide[i];
        float outerY =
            s.BrowY + 0.002f + 0.010f * p.BrowOuterUp[i] - 0.004f * p.BrowDown[i] + 0.003f * p.Wide[i];
        float innerX = 0.013f - 0.003f * p.BrowDown[i];
        std::vector<Vector3> lo, hi;
        for (int k = 0; k <= 14; ++k) {
            float t = float(k) / 14;
            float x = sx * (innerX + (0.060f - innerX) * t);
            // The power shifts the arch's peak towards the nose: the sine is highest where t^0.8
            // is 0.5, at t of about 0.42.
            float y = innerY + (outerY - innerY) * t + 0.006f * std::sin(Pi * std::pow(t, 0.8f));
            float thick = 0.0062f - 0.0032f * t;
            Vector3 a{x, y - thick * 0.5f, FrontZ(s, x, y) - 0.0016f};
            Vector3 b{x, y + thick * 0.5f, FrontZ(s, x, y + thick) - 0.0016f};
            lo.push_back(a);
            hi.push_back(b);
        }
        brows.Append(Band(lo, hi, false, Front));
    }

    // -- Mouth: lips, inside, tongue, teeth -------------------------------------------------------------
    const float smileMid = (p.Smile[0] + p.Smile[1]) / 2, stretchMid = (p.Stretch[0] + p.Stretch[1]) / 2;
    // Half-width of the mouth on one side, so that a one-sided smile widens only its own half.
    // Funnel and pucker together leave 1 - 0.38 - 0.5 = 0.12 of the width, still positive.
    auto width = [&](int side) {
        std::size_t i = std::size_t(side);
        return s.MouthWidth *
               (1 + 0.28f * p.Smile[i] + 0.32f * p.Stretch[i] - 0.38f * p.Funnel - 0.5f * p.Pucker);
    };
    const float wl = width(0), wr = width(1);
    // Height of the opening, split 30% above and 70% below the mouth line since mostly the lower
    // lip drops. It is 0.0007 at rest and never zero for non-negative inputs; a full jaw gives
    // 0.0257, or about 0.0077 up and 0.0180 down.
    const float h = 0.0007f + 0.025f * p.Jaw + 0.007f * p.Funnel + 0.002f * p.Pucker + 0.002f * stretchMid;
    const float up = 0.3f * h, low = 0.7f * h;
    // Exponent of the opening's outline; a smaller one keeps it tall further towards the corners
    // and so looks rounder. At sa = 0.8 the height is 0.36^0.62, about 0.53 of the middle, at
    // rest, but 0.36^0.32, about 0.72, for a full funnel. The floor of 0.3 applies when funnel and
    // pucker combine.
    const float roundness = std::max(0.3f, 0.62f - 0.3f * (p.Funnel + p.Pucker));
    const float mx = p.Shift * 0.008f;
    auto sideOf = [](float sa) { return sa >= 0 ? 0 : 1; };
    // From here sa runs across the mouth from -1 to 1, with sa >= 0 on side 0. The halves can
    // differ in width and lift yet still join, since both are multiplied by sa or its square and
    // vanish at 0.
    auto mouthX = [&](float sa) { return mx + sa * (sa >= 0 ? wl : wr); };
    auto base = [&](float sa) {
        std::size_t i = std::size_t(sideOf(sa));
        float lift = (0.0085f * p.Smile[i] - 0.0075f * p.Frown[i]) * sa * sa;
        return s.MouthY + lift - 0.0022f * smileMid * (1 - sa * sa);
    };
    // 1 in the middle and 0 at the corners, which makes the upper and lower contours meet there.
    auto bulge = [&](float sa) { return std::pow(std::max(0.0f, 1 - sa * sa), roundness); };
    auto upper = [&](float sa) { return base(sa) + up * bulge(sa); };
    auto lowerY = [&](float sa) { return base(sa) - low * bulge(sa); };
    const float pout = 0.005f * p.Pucker + 0.0025f * p.Funnel;
    // Puts a mouth point in front of the skin. There is no hole in the head: the lifts layer the
    // parts, with the inside at 0.0010, the tongue at 0.0012, the teeth at 0.0016 and the lips at
    // 0.0022. The pout pushes the middle further forward and leaves the corners in place.
    auto at = [&](float x, float y, float lift, float sa) {
        return Vector3{x, y, FrontZ(s, x, y) - lift - pout * bulge(sa)};
    };
    constexpr int N = 20;
    // The lips are a band round the opening, thicker in the middle; each outer point lies away from the
    // mouth's centre so that the band never folds across the opening at the corners.
    const float centreY = base(0);
    auto outward = [&](Vector3 p, float thick) {
        // Shrinking x to 0.35 makes the direction mostly vertical along the lips and sideways only
        // near the corners. A point right at the centre has no direction, so it goes straight up
        // instead of dividing by zero.
        Vector2 d{(p.x - mx) * 0.35f, p.y - centreY};
        float len = d.Magnitude();
        if (len < 1e-6f) d = {0, 1}, len = 1;
        return Vector3{p.x + d.x / len * thick, p.y + d.y / len * thick, p.z};
    };
    std::vector<Vector3> innerLoop, outerLoop;
    for (int k = 0; k <= N; ++k) {  // upper contour, right corner to left
        float sa = -1 + 2 * float(k) / N;
        float thick = 0.0030f * std::sqrt(std::max(0.0f, 1 - sa * sa)) + 0.0008f;
        // Two small peaks at sa = ±0.32; in the middle only about 4% of the height is left, which
        // forms the dip.
        float bow = 0.0009f * std::exp(-std::pow((std::fabs(sa) - 0.32f) / 0.18f, 2.0f));  // the cupid's bow
        Vector3 p = at(mouthX(sa), upper(sa), 0.0022f, sa);
        innerLoop.push_back(p);
        outerLoop.push_back(outward(p, thick + bow));
    }
    // Both corners are already in the loop from the upper contour, so this pass leaves them out.
    // That gives 21 + 19 = 40 points, and the band is closed to join the last to the first.
    for (int k = N - 1; k >= 1; --k) {  // lower contour, left to right
        float sa = -1 + 2 * float(k) / N;
        float thick = 0.0044f * std::sqrt(std::max(0.0f, 1 - sa * sa)) + 0.0008f;
        Vector3 p = at(mouthX(sa), lowerY(sa), 0.0022f, sa);
        innerLoop.push_back(p);
        outerLoop.push_back(outward(p, thick));
    }
    Part lips = Band(innerLoop, outerLoop, true, Front);
    // The opening is filled column by column (upper and lower contour at the same place across), which
    // stays correct however the corners curl.
    std::vector<Vector3> insideTop, insideBottom;
    for (int k = 0; k <= N; ++k) {
        float sa = -1 + 2 * float(k) / N;
        insideTop.push_back(at(mouthX(sa), upper(sa), 0.0010f, sa));
        insideBottom.push_back(at(mouthX(sa), lowerY(sa), 0.0010f, sa));
    }
    Part inside = Band(insideBottom, insideTop, false, Front);
    std::vector<Vector3> tongueLoop;
    for (int k = 0; k <= 16; ++k) {
        float a = float(k) / 16 * 2 * Pi;
        float x = mx + std::cos(a) * 0.55f * std::min(wl, wr);
        // The centre sits 0.35 of the lower opening above the lower lip and the radius is 0.3 of
        // it, so the tongue stays just clear of the lip and flattens away as the mouth closes.
        float y = lowerY(0) + 0.35f * low + std::sin(a) * 0.3f * low;
        tongueLoop.push_back(at(x, y, 0.0012f, 0));
    }
    Part tongue = Fan(tongueLoop, at(mx, lowerY(0) + 0.35f * low, 0.0012f, 0), Front);
    // Upper teeth only: a band under the upper lip that never reaches past the middle of the opening.
    Part teeth;
    {
        std::vector<Vector3> top, bottom;
        for (int k = 0; k <= 12; ++k) {
            float sa = (-1 + 2 * float(k) / 12) * 0.7f;
            float x = mouthX(sa);
            float middle = (upper(sa) + lowerY(sa)) / 2;
            // Tooth length is 30% of the opening, capped at 0.0055: a full jaw would give 0.0077
            // and is cut to the cap. The later limit of 0.0003 below the lip keeps the bottom edge
            // under the top one, at 0.0002, when the mouth is shut.
            float edge = std::max(upper(sa) - std::min(0.3f * h, 0.0055f), middle);
            top.push_back(at(x, upper(sa) - 0.0002f, 0.0016f, sa));
            bottom.push_back(at(x, std::min(edge, upper(sa) - 0.0003f), 0.0016f, sa));
        }
        teeth.Append(Band(bottom, top, false, Front));
    }

    // -- Blush --------------------------------------------------------------------------------------------
    Part blush;
    if (s.Blush) {
        for (int side = 0; side < 2; ++side) {
            const std::size_t i = std::size_t(side);
            const float sx = side == 0 ? 1.0f : -1.0f;
            float raise = 0.005f * p.CheekSquint[i] + 0.003f * p.Smile[i];
            Vector3 c{sx * 0.052f, -0.030f + raise, 0};
            blush.Append(GridFacing(
                20, 2,
                [&](float u, float v) {
                    float a = u * 2 * Pi;
                    float x = c.x + std::cos(a) * 0.015f * v, y = c.y + std::sin(a) * 0.0085f * v;
                    // The disc is domed slightly, 0.0027 off the skin in the middle and 0.0012 at
                    // the rim.
                    return Vector3{x, y, FrontZ(s, x, y) - 0.0012f - 0.0015f * (1 - v)};
                },
                Front));
        }
    }

    // The order matters twice: the normals below are chosen by position, with head and sclera
    // first, and FaceMeshes pairs pieces of different expressions by index. Pieces that share a
    // mesh name become primitives of one mesh.
    out.push_back({"Head_Mesh", s.Skin, std::move(head)});
    out.push_back({"Eyes", s.Sclera, std::move(sclera)});
    out.push_back({"Eyes", s.Iris, std::move(iris)});
    out.push_back({"Eyes", s.Pupil, std::move(pupil)});
    out.push_back({"Eyes", s.Highlight, std::move(highlight)});
    out.push_back({"Lashes", s.Lash, std::move(lashes)});
    out.push_back({"Brows", s.Brow, std::move(brows)});
    out.push_back({"Mouth", s.Lip, std::move(lips)});
    out.push_back({"Mouth", s.MouthInside, std::move(inside)});
    out.push_back({"Mouth", s.Tongue, std::move(tongue)});
    out.push_back({"Teeth", s.Teeth, std::move(teeth)});
    if (s.Blush) out.push_back({"Cheeks", s.BlushMaterial, std::move(blush)});
    // Rounded surfaces get smooth normals; the flat features (lips, mouth, teeth, brows, lashes, iris and
    // blush) face the viewer, so that their shading never depends on how a fan happens to wind.
    for (FacePiece& piece : out) {
        if (&piece == &out[0] || &piece == &out[1]) {
            piece.Geometry.ComputeNormals();
        } else {
            // One fixed normal for every expression also means that the normal deltas of these
            // pieces are zero.
            piece.Geometry.Normals.assign(piece.Geometry.Count(), Vector3{0, 0.25f, -1}.Normalized());
        }
    }
    return out;
}

// Each channel sets one parameter to its full value and touches nothing else. The pairs go through
// a member pointer, with index 0 for Left and 1 for Right; mouthLeft shifts towards the same side
// as index 0.
std::vector<FaceChannel> ArkitChannels() {
    std::vector<FaceChannel> c;
    auto both = [&](const char* left, const char* right, auto member) {
        c.push_back({left, [member](FaceParams& p) { (p.*member)[0] = 1; }});
        c.push_back({right, [member](FaceParams& p) { (p.*member)[1] = 1; }});
    };
    c.push_back({"jawOpen", [](FaceParams& p) { p.Jaw = 1; }});
    both("mouthSmileLeft", "mouthSmileRight", &FaceParams::Smile);
    both("mouthFrownLeft", "mouthFrownRight", &FaceParams::Frown);
    both("mouthStretchLeft", "mouthStretchRight", &FaceParams::Stretch);
    c.push_back({"mouthFunnel", [](FaceParams& p) { p.Funnel = 1; }});
    c.push_back({"mouthPucker", [](FaceParams& p) { p.Pucker = 1; }});
    c.push_back({"mouthLeft", [](FaceParams& p) { p.Shift = 1; }});
    c.push_back({"mouthRight", [](FaceParams& p) { p.Shift = -1; }});
    both("eyeBlinkLeft", "eyeBlinkRight", &FaceParams::Blink);
    both("eyeSquintLeft", "eyeSquintRight", &FaceParams::Squint);
    both("eyeWideLeft", "eyeWideRight", &FaceParams::Wide);
    both("eyeLookUpLeft", "eyeLookUpRight", &FaceParams::LookUp);
    both("eyeLookDownLeft", "eyeLookDownRight", &FaceParams::LookDown);
    both("eyeLookInLeft", "eyeLookInRight", &FaceParams::LookIn);
    both("eyeLookOutLeft", "eyeLookOutRight", &FaceParams::LookOut);
    c.push_back({"browInnerUp", [](FaceParams& p) { p.BrowInnerUp = 1; }});
    both("browOuterUpLeft", "browOuterUpRight", &FaceParams::BrowOuterUp);
    both("browDownLeft", "browDownRight", &FaceParams::BrowDown);
    both("cheekSquintLeft", "cheekSquintRight", &FaceParams::CheekSquint);
    c.push_back({"cheekPuff", [](FaceParams& p) { p.CheekPuff = 1; }});
    return c;
}

// Each target holds the difference between one full expression and the neutral face, so a single
// channel at weight 1 reproduces BuildFace exactly. Partial weights and mixtures are straight-line
// blends, while BuildFace itself has curves and clamps, so those only approximate what it would
// compute.
std::vector<MeshDesc> FaceMeshes(const FaceStyle& style, const std::vector<FaceChannel>& channels,
                                 const std::string& namePrefix) {
    std::vector<FacePiece> neutral = BuildFace({}, style);
    std::vector<std::vector<FacePiece>> moved;
    for (const FaceChannel& ch : channels) {
        // Fresh parameters for every channel keep one expression from leaking into the next.
        FaceParams p;
        ch.Apply(p);
        moved.push_back(BuildFace(p, style));
    }
    std::vector<MeshDesc> meshes;
    std::map<std::string, std::size_t> byName;
    std::vector<std::vector<std::size_t>> pieceIndex;  // mesh → piece indices
    for (std::size_t k = 0; k < neutral.size(); ++k) {
        // emplace adds nothing when the name is known and returns the existing entry, so meshes
        // keep the order in which their names first appear.
        auto [it, added] = byName.emplace(neutral[k].Mesh, meshes.size());
        if (added) {
            meshes.push_back({neutral[k].Mesh, {}});
            pieceIndex.emplace_back();
        }
        pieceIndex[it->second].push_back(k);
    }
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        // The channels that move any piece of this mesh become its morph targets.
        std::vector<std::size_t> used;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            bool moves = false;
            // Testing !moves in the inner loop ends the search at the first moved vertex and also
            // stops a later piece from overwriting the result. The threshold is a squared length,
            // so shifts up to 1e-7 count as rounding noise.
            for (std::size_t k : pieceIndex[m])
                for (std::size_t v = 0; v < neutral[k].Geometry.Count() && !moves; ++v)
                    moves = (moved[c][k].Geometry.Positions[v] - neutral[k].Geometry.Positions[v])
                                .SqrMagnitude() > 1e-14f;
            if (moves) used.push_back(c);
        }
        for (std::size_t k : pieceIndex[m]) {
            const Part& g = neutral[k].Geometry;
            Primitive prim;
            prim.Positions = g.Positions;
            prim.Normals = g.Normals;
            prim.Indices = g.Indices;
            prim.Material = neutral[k].Material;
            // Every primitive gets the full list, even where its own deltas are all zero, because
            // glTF requires the primitives of a mesh to have the same targets in the same order.
            // Looking up moves the iris but not the sclera, yet both carry that target.
            for (std::size_t c : used) {
                MorphTarget t;
                t.Name = namePrefix + channels[c].Name;
                const Part& mg = moved[c][k].Geometry;
                for (std::size_t v = 0; v < g.Count(); ++v) {
                    t.DeltaPositions.push_back(mg.Positions[v] - g.Positions[v]);
                    t.DeltaNormals.push_back(mg.Normals[v] - g.Normals[v]);
                }
                prim.Targets.push_back(std::move(t));
            }
            meshes[m].Primitives.push_back(std::move(prim));
        }
    }
    return meshes;
}

}  // namespace characters
