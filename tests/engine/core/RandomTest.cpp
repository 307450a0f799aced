// Random ranges and Perlin noise bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Random.h"

using namespace engine;

// Samples the generator and the noise over many points and checks bounds; exact values are
// compared only after reseeding and at fixed points.
TEST(Random, StaysInsideTheClosedRangeAndRepeatsWithASeed) {
    Random::Seed(7);
    std::vector<float> first;
    for (int i = 0; i < 1000; ++i) {
        float v = Random::Range(2.0f, 4.0f);
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 4.0f);
        first.push_back(v);
    }
    Random::Seed(7);
    for (float v : first)
        EXPECT_EQ(Random::Range(2.0f, 4.0f), v);
    EXPECT_EQ(Random::Range(3.0f, 3.0f), 3.0f);
}

TEST(Perlin, IsInZeroToOneCentredAndContinuous) {
    double sum = 0;
    int n = 0;
    for (float x = -20; x < 20; x += 0.173f) {
        for (float y = -5; y < 5; y += 0.31f) {
            float v = PerlinNoise(x, y);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            // A step of 0.001 must change the value by less than 0.01, which would expose a jump
            // between cells.
            EXPECT_LT(std::fabs(PerlinNoise(x + 0.001f, y) - v), 0.01f);
            sum += v;
            ++n;
        }
    }
    EXPECT_NEAR(sum / n, 0.5, 0.05);
    // Gradient noise vanishes at whole-number coordinates, leaving the midpoint.
    EXPECT_FLOAT_EQ(PerlinNoise(3, 4), 0.5f);
}
