/*
 * Fill and Outline lead to Make, which returns a cached sprite or builds one around a texture
 * whose pixels are computed later by a stored function. That function asks Coverage for the alpha
 * of each pixel. An outline is the coverage of the full shape minus that of the same shape shrunk
 * by the stroke width.
 */
#include "ui/Sprites.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace tutor {

namespace {

std::unordered_map<std::string, engine::SpritePtr>& Cache() {
    static std::unordered_map<std::string, engine::SpritePtr> cache;
    return cache;
}

// Shortest decimal form: 12 stays "12", 16.5 stays "16.5".
std::string Decimal(float v) {
    char buf[32];
    // to_chars ignores the locale, so equal radii give equal keys everywhere, and 32 bytes hold
    // the shortest form of any float.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

}  // namespace

engine::SpritePtr Sprites::Fill(float tl, float tr, float br, float bl) {
    return Make("f", tl, tr, br, bl, 0);
}

engine::SpritePtr Sprites::Outline(float tl, float tr, float br, float bl, float width) {
    return Make("o", tl, tr, br, bl, width);
}

std::string Sprites::Key(const std::string& kind, float tl, float tr, float br, float bl, float width) {
    return kind + Decimal(tl) + "-" + Decimal(tr) + "-" + Decimal(br) + "-" + Decimal(bl) + "-" +
           Decimal(width);
}

float Sprites::Coverage(float px, float py, float half, const std::array<float, 4>& radii, float inset) {
    const float h = half - inset;
    // An inset that uses up the half side leaves no inner shape, so an outline that thick comes
    // out filled.
    if (h <= 0) return 0;
    float radius;
    if (px < 0) {
        radius = py > 0 ? radii[0] : radii[3];
    } else {
        radius = py > 0 ? radii[1] : radii[2];
    }
    // The radius shrinks with the inset, which keeps inner and outer arcs concentric and the
    // stroke even: half 52, radius 48 and inset 8 give h 44 and r 40, with the arc centre still 4
    // from the axes.
    const float r = std::max(std::min(radius - inset, h), 0.0f);
    const float qx = std::abs(px) - (h - r);
    const float qy = std::abs(py) - (h - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // d is the signed distance to the edge, negative inside. With half 52 and radius 48, the pixel
    // at (51.5, 0.5) has qx 47.5 and d -0.5, hence full coverage; the one at (51.5, 51.5) has d
    // about 19, hence none.
    const float d = std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - r;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

engine::SpritePtr Sprites::Make(const std::string& kind, float tl, float tr, float br, float bl,
                                float width) {
    const std::string key = Key(kind, tl, tr, br, bl, width);
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    const float a = std::max({tl, tr, br, bl});
    // Radius 12 gives (24 + 2) * 4 = 104 pixels: two borders of 48 and a middle of 8 left to
    // stretch.
    const int s = static_cast<int>(std::ceil((2 * a + 2) * Scale));
    const std::array<float, 4> radii{tl * Scale, tr * Scale, br * Scale, bl * Scale};
    const bool outline = kind == "o";
    const float ring = width * Scale;
    // Drawn from these few numbers when first drawn, and again whenever the pixels are read after the
    // GPU took them: the screens build many shapes that are not on screen yet.
    auto draw = [s, radii, outline, ring] {
        std::vector<std::uint8_t> pixels(std::size_t(s) * s * 4);
        const float half = s / 2.0f;
        for (int y = 0; y < s; ++y) {  // y counts from the bottom; the texture's first row is the top one
            std::uint8_t* row = pixels.data() + std::size_t(s - 1 - y) * s * 4;
            const float py = y + 0.5f - half;
            for (int x = 0; x < s; ++x) {
                const float px = x + 0.5f - half;
                float c = Coverage(px, py, half, radii, 0);
                if (outline) c -= Coverage(px, py, half, radii, ring);
                std::uint8_t* p = row + std::size_t(x) * 4;
                // Colour stays white even where alpha is 0, so bilinear filtering brings no dark
                // fringe to the edges.
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<std::uint8_t>(std::nearbyint(std::clamp(c, 0.0f, 1.0f) * 255.0f));
            }
        }
        return pixels;
    };
    auto texture = std::make_shared<engine::Texture>(0, 0);
    // draw holds copies of its numbers, since it can run after Make has returned.
    texture->SetPixelsLater(s, s, draw);
    texture->filterMode = engine::FilterMode::Bilinear;
    texture->wrapMode = engine::WrapMode::Clamp;

    // 400 pixels per unit: at the canvas's 100 reference pixels per unit, Scale texture pixels make one
    // UI unit.
    engine::SpritePtr sprite = engine::Sprite::Whole(texture, 400);
    sprite->pivotX = sprite->pivotY = 0.5f;
    // The largest radius sets all four borders, so no corner arc reaches into a stretched slice.
    const float border = a * Scale;
    sprite->borderLeft = sprite->borderBottom = sprite->borderRight = sprite->borderTop = border;
    cache.emplace(key, sprite);
    return sprite;
}

}  // namespace tutor
