/*
 * Converts colours between float channels and their HTML or packed 8-bit forms, and blends them.
 * Parsing tries the name table for text without a leading '#', and hex digits otherwise. Both
 * output forms round through To8, so they agree on each channel.
 */
#include "engine/math/Color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace engine {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters because tolower is undefined for negative char values.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::uint8_t To8(float v) {
    // Clamping first keeps out-of-range values from wrapping: 1.2 gives 255. Halves round up, so
    // 0.5 (127.5) gives 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Names must be in lower case, since ParseHtml lowers its input before comparing.
struct Named {
    std::string_view name;
    Color color;
};

// The basic names HTML colour parsers accept.
constexpr Named kNames[] = {
    {"red", {1, 0, 0, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"blue", {0, 0, 1, 1}},
    {"darkblue", {0, 0, 0.545f, 1}},
    {"lightblue", {0.678f, 0.847f, 0.902f, 1}},
    {"purple", {0.502f, 0, 0.502f, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"lime", {0, 1, 0, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"white", {1, 1, 1, 1}},
    {"silver", {0.753f, 0.753f, 0.753f, 1}},
    {"grey", {0.502f, 0.502f, 0.502f, 1}},
    {"gray", {0.502f, 0.502f, 0.502f, 1}},
    {"black", {0, 0, 0, 1}},
    {"orange", {1, 0.647f, 0, 1}},
    {"brown", {0.647f, 0.165f, 0.165f, 1}},
    {"maroon", {0.502f, 0, 0, 1}},
    {"green", {0, 0.502f, 0, 1}},
    {"olive", {0.502f, 0.502f, 0, 1}},
    {"navy", {0, 0, 0.502f, 1}},
    {"teal", {0, 0.502f, 0.502f, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
};

}  // namespace

Color Color::Lerp(Color x, Color y, float t) {
    // Keeps the result between the two colours; a `t` of 1.5 acts as 1.
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

std::optional<Color> Color::ParseHtml(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] != '#') {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& n : kNames) {
            if (n.name == lower) return n.color;
        }
        return std::nullopt;
    }
    std::string_view hex = text.substr(1);
    // All digits are checked before any is used, so the helpers below never compute with -1.
    for (char c : hex) {
        if (HexDigit(c) < 0) return std::nullopt;
    }
    auto pair = [&](std::size_t i) { return (HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])) / 255.0f; };
    // Multiplying by 17 repeats the digit: 8 becomes 136, or 0x88, as "88" would through `pair`.
    auto single = [&](std::size_t i) { return (HexDigit(hex[i]) * 17) / 255.0f; };
    switch (hex.size()) {
        case 3:
            return Color{single(0), single(1), single(2), 1};
        case 4:
            return Color{single(0), single(1), single(2), single(3)};
        case 6:
            return Color{pair(0), pair(2), pair(4), 1};
        case 8:
            return Color{pair(0), pair(2), pair(4), pair(6)};
        default:
            return std::nullopt;
    }
}

std::string Color::ToHtmlRgba() const {
    // Room for '#', eight digits and the terminating null.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", To8(r), To8(g), To8(b), To8(a));
    return buf;
}

std::uint32_t Color::ToRgba8() const {
    // Red ends up in the top byte and alpha in the lowest: opaque red is 0xFF0000FF.
    return (std::uint32_t(To8(r)) << 24) | (std::uint32_t(To8(g)) << 16) | (std::uint32_t(To8(b)) << 8) |
           To8(a);
}

}  // namespace engine
