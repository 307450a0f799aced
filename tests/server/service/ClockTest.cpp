// Learners' calendar days roll over at midnight in Iran (UTC+03:30), not at UTC midnight.
#include <gtest/gtest.h>

#include "server/service/Clock.h"

using namespace velunora::server;

TEST(Clock, DaysEndAtMidnightInIran) {
    constexpr std::int64_t Day = 86400;
    // 2024-03-20 20:29:59 UTC is 23:59:59 in Tehran; one second later the day changes there.
    std::int64_t lastSecond = 19802 * Day + 20 * 3600 + 29 * 60 + 59;
    EXPECT_EQ(LocalDay(lastSecond), 19802);
    EXPECT_EQ(LocalDay(lastSecond + 1), 19803);
    EXPECT_EQ(LocalDay(19802 * Day), 19802) << "UTC midnight is 03:30 the same day there";
    EXPECT_EQ(LocalDay(-4 * 3600), -1) << "before 1970 in Tehran";
    EXPECT_GT(SystemClock()(), 1'700'000'000);
}
