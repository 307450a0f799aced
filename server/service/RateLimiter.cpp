#include "server/service/RateLimiter.h"

#include <algorithm>
#include <cmath>

#include "server/service/Store.h"

namespace velunora::server {

RateLimiter::RateLimiter(std::string name, int burst, int perHour)
    : name(std::move(name)), burst(std::max(burst, 1)), perSecond(std::max(perHour, 1) / 3600.0) {}

std::int64_t RateLimiter::Take(StoreTx& tx, std::string_view key, std::int64_t now) const {
    // A bucket untouched for as long as an empty one takes to fill is full: it is forgotten, so that many
    // one-off keys do not pile up, and comes back full when next asked for.
    tx.DeleteBucketsBefore(name, now - static_cast<std::int64_t>(std::ceil(burst / perSecond)));
    BucketRow bucket = tx.LockBucket(name, key, {burst, now});
    std::int64_t elapsed = std::max<std::int64_t>(0, now - bucket.At);
    bucket.Tokens = std::min(burst, bucket.Tokens + perSecond * static_cast<double>(elapsed));
    bucket.At = std::max(bucket.At, now);
    std::int64_t wait = 0;
    if (bucket.Tokens >= 1) {
        bucket.Tokens -= 1;
    } else {
        wait =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1 - bucket.Tokens) / perSecond)));
    }
    tx.SaveBucket(name, key, bucket);
    return wait;
}

}  // namespace velunora::server
