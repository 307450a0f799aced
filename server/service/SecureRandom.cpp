/*
 * Draws random bytes from the Linux kernel and shapes them into hex text or an unbiased number
 * below a bound.
 */
#include "server/service/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace velunora::server {
namespace {

void Fill(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // May return fewer bytes than asked or be interrupted by a signal, hence the loop.
        ssize_t n = ::getrandom(bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no randomness available");
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// Count is in bytes, so the text is twice as long.
std::string RandomHex(std::size_t count) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::vector<unsigned char> bytes(count);
    Fill(bytes.data(), bytes.size());
    std::string hex;
    hex.reserve(2 * count);
    for (unsigned char b : bytes) {
        hex += Digits[b >> 4];
        hex += Digits[b & 0x0F];
    }
    return hex;
}

// Bound must not be 0, which would divide by zero. For 10 the limit is 4294967290, so the top six
// values are redrawn.
std::uint32_t RandomBelow(std::uint32_t bound) {
    // Values at or above the largest multiple of bound would favour the small results; draw again.
    std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    std::uint32_t value = 0;
    do {
        Fill(&value, sizeof value);
    } while (value >= limit);
    return value % bound;
}

}  // namespace velunora::server
