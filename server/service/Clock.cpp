/*
 * Reads the system clock in whole seconds and numbers days at a fixed offset.
 */
#include "server/service/Clock.h"

#include <chrono>

namespace velunora::server {

Clock SystemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

std::int64_t LocalDay(std::int64_t unixSeconds) {
    constexpr std::int64_t Offset = 3 * 3600 + 30 * 60;
    constexpr std::int64_t Day = 86400;
    std::int64_t local = unixSeconds + Offset;
    // Integer division truncates toward zero, so negative times are shifted to round down: local
    // -1 gives -86400 / 86400 = -1, not 0.
    return local >= 0 ? local / Day : (local - Day + 1) / Day;
}

}  // namespace velunora::server
