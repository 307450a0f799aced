// Wall-clock time as the services see it: Unix seconds from a replaceable source (tests pass their own).
#pragma once

#include <cstdint>
#include <functional>

namespace velunora::server {

using Clock = std::function<std::int64_t()>;

// The system clock.
Clock SystemClock();

// The learner's calendar day for a moment: days since 1970-01-01 in Iran Standard Time (UTC+03:30, no
// daylight saving since 2022), so that a day ends at the learners' midnight, not at UTC's.
std::int64_t LocalDay(std::int64_t unixSeconds);

}  // namespace velunora::server
