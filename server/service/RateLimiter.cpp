#include "server/service/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace velunora::server {
namespace {

constexpr std::size_t PruneAbove = 10'000;

}  // namespace

RateLimiter::RateLimiter(int burst, int perHour, Clock clock)
    : burst(std::max(burst, 1)), perSecond(std::max(perHour, 1) / 3600.0), clock(std::move(clock)) {}

std::int64_t RateLimiter::Take(const std::string& key) {
    std::int64_t now = clock();
    std::lock_guard lock(mutex);
    if (buckets.size() > PruneAbove) Prune(now);
    auto [it, fresh] = buckets.try_emplace(key, Bucket{burst, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        std::int64_t elapsed = std::max<std::int64_t>(0, now - bucket.at);
        bucket.tokens = std::min(burst, bucket.tokens + perSecond * static_cast<double>(elapsed));
        bucket.at = std::max(bucket.at, now);
    }
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1 - bucket.tokens) / perSecond)));
}

void RateLimiter::Prune(std::int64_t now) {
    std::erase_if(buckets, [&](const auto& entry) {
        return entry.second.tokens + perSecond * static_cast<double>(now - entry.second.at) >= burst;
    });
}

}  // namespace velunora::server
