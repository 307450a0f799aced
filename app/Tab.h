// The tabs of the navigation bar, in bar order; the numbers travel (settings, links), so they are fixed.
#pragma once

#include <cstdint>

namespace tutor {

enum class Tab : std::int32_t { Home = 0, Words = 1, Shop = 2, Profile = 3 };

}  // namespace tutor
