// Pixel reads from the top-down RGBA frames of the offscreen GL tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" inline const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace engine::test {

using Pixel = std::array<int, 3>;

// Pixel (x, y) of a top-down RGBA frame, y counted from the bottom as the renderer draws.
inline Pixel At(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y) {
    std::size_t i = (std::size_t(height - 1 - y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

inline bool Near(const Pixel& a, const Pixel& b, int tolerance = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

}  // namespace engine::test
