// Token buckets by key (a client address, or one key for everyone), kept in the store so that every
// server process on it counts against the same buckets: each holds up to `burst` tokens and gains
// `perHour` of them an hour; a call takes one, or learns how long until one is there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velunora::server {

class StoreTx;

class RateLimiter {
  public:
    // name: which buckets these are in the store.
    RateLimiter(std::string name, int burst, int perHour);

    // Takes a token for key inside a write: 0 when there was one, else the whole seconds until there
    // will be (at least 1).
    std::int64_t Take(StoreTx& tx, std::string_view key, std::int64_t now) const;

  private:
    std::string name;
    double burst;
    double perSecond;
};

}  // namespace velunora::server
