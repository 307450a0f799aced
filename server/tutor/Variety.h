// Chooses among alternative phrasings by a hash of the conversation instead of a random generator, so
// that conversations differ from each other while the same conversation always gets the same reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velunora::server {

class Variety {
  public:
    explicit Variety(std::uint64_t seed = 0) : seed(seed) {}

    // A new chooser whose picks also depend on salt (a turn number, the name of a line).
    Variety With(std::string_view salt) const;
    Variety With(std::uint64_t salt) const;
    // An index in [0, count); 0 when count is 0.
    std::size_t Pick(std::size_t count) const;

    // 64-bit FNV-1a.
    static std::uint64_t Hash(std::string_view text, std::uint64_t basis = 14695981039346656037ull);

  private:
    std::uint64_t seed;
};

}  // namespace velunora::server
