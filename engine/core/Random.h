// Process-wide random numbers and 2-D Perlin noise, as the avatars' motion rules use them.
#pragma once

#include <cstdint>

namespace engine {

class Random {
  public:
    // A uniform float in the closed range [min, max] (main thread).
    static float Range(float min, float max);
    // Makes the sequence repeatable (tests).
    static void Seed(std::uint32_t seed);
};

// Smooth gradient noise in 0..1 (0.5 at integer lattice points), continuous in x and y.
float PerlinNoise(float x, float y);

}  // namespace engine
