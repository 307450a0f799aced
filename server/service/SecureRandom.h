// Unpredictable values for secrets (login codes, session tokens, payment references), from the kernel's
// cryptographic generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velunora::server {

// `count` random bytes as lower-case hex (2 × count characters). Throws std::runtime_error when the
// kernel has no randomness to give.
std::string RandomHex(std::size_t count);

// A uniform number in [0, bound), bound > 0, without modulo bias.
std::uint32_t RandomBelow(std::uint32_t bound);

}  // namespace velunora::server
