// An RGBA colour with float channels in 0..1, and the HTML colour notation the design tokens use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static Color Lerp(Color x, Color y, float t);

    // "#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a basic colour name (red, cyan, white, …); nullopt when
    // the text is none of these.
    static std::optional<Color> ParseHtml(std::string_view text);
    // "#RRGGBBAA" in upper case, channels rounded to 8 bits.
    std::string ToHtmlRgba() const;
    // Channels as 8-bit values.
    std::uint32_t ToRgba8() const;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Magenta() { return {1, 0, 1, 1}; }
};

}  // namespace engine
