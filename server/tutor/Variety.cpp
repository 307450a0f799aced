#include "server/tutor/Variety.h"

namespace velunora::server {
namespace {

// splitmix64's finaliser: FNV alone leaves low bits that depend too little on the last bytes.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

std::uint64_t Variety::Hash(std::string_view text, std::uint64_t basis) {
    std::uint64_t h = basis;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

Variety Variety::With(std::string_view salt) const {
    return Variety(Mix(Hash(salt, seed ^ 0x9e3779b97f4a7c15ull)));
}

Variety Variety::With(std::uint64_t salt) const {
    return Variety(Mix(seed + 0x9e3779b97f4a7c15ull * (salt + 1)));
}

std::size_t Variety::Pick(std::size_t count) const {
    return count == 0 ? 0 : static_cast<std::size_t>(Mix(seed) % count);
}

}  // namespace velunora::server
