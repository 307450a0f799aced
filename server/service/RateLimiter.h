// Token buckets by key (a client address, or one key for everyone): each holds up to `burst` tokens and
// gains `perHour` of them an hour; a call takes one, or learns how long until one is there.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/service/Clock.h"

namespace velunora::server {

class RateLimiter {
  public:
    RateLimiter(int burst, int perHour, Clock clock);

    // Takes a token for key: 0 when there was one, else the whole seconds until there will be (at least 1).
    // Any thread.
    std::int64_t Take(const std::string& key);

  private:
    struct Bucket {
        double tokens = 0;
        std::int64_t at = 0;
    };
    // Forgets buckets that have filled up again, so that many one-off keys do not pile up.
    void Prune(std::int64_t now);

    double burst;
    double perSecond;
    Clock clock;
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
};

}  // namespace velunora::server
