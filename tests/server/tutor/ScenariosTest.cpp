// The topic list served by GET /scenarios.
#include "server/tutor/Scenarios.h"

#include <gtest/gtest.h>

#include <set>

namespace velunora::server {
namespace {

TEST(Scenarios, TheEightTopicsInHomeScreenOrder) {
    const std::vector<std::string> ids = {"introductions", "cafe",   "shopping",      "directions",
                                          "airport",       "doctor", "job_interview", "debate"};
    const std::set<std::string> levels = {"A1", "A2", "B1", "B2"};
    const auto& scenarios = Scenarios();
    ASSERT_EQ(scenarios.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const ScenarioInfo& s = scenarios[i];
        EXPECT_EQ(s.id, ids[i]);
        EXPECT_FALSE(s.title_en.empty());
        EXPECT_NE(s.title_fa.find_first_of("\xD8\xD9\xDA\xDB"), std::string::npos) << s.title_fa;
        EXPECT_TRUE(levels.contains(s.min_level)) << s.min_level;
        EXPECT_GE(s.minutes, 3);
        EXPECT_LE(s.minutes, 15);
    }
    // Easier topics come first: the levels never go down along the list.
    for (std::size_t i = 1; i < scenarios.size(); ++i)
        EXPECT_LE(scenarios[i - 1].min_level, scenarios[i].min_level);
}

}  // namespace
}  // namespace velunora::server
