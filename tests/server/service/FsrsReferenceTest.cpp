// The scheduler against the reference FSRS-6 implementation: every review of the vector file (written by
// scripts/fsrs-vectors) replayed from a new card, stability and difficulty equal to the reference's eight
// decimals and the interval in whole days equal, same-day Hard, Good and Easy included.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "server/service/Fsrs.h"

using namespace velunora::server;

namespace {

struct Row {
    int card = 0, review = 0, elapsed = 0, rating = 0, interval = 0;
    double stability = 0, difficulty = 0;
};

std::vector<Row> ReferenceRows() {
    std::ifstream in(std::string(VELUNORA_SOURCE_DIR) + "/tests/server/service/data/fsrs-reference.tsv");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        Row r;
        fields >> r.card >> r.review >> r.elapsed >> r.rating >> r.stability >> r.difficulty >> r.interval;
        if (fields) rows.push_back(r);
    }
    return rows;
}

}  // namespace

TEST(FsrsReference, EveryReviewMatchesTheReference) {
    const std::vector<Row> rows = ReferenceRows();
    ASSERT_GT(rows.size(), 1000u) << "the vector file is missing or short";
    const Fsrs fsrs;
    std::map<int, MemoryState> cards;
    int sameDayHoldingGrades = 0;
    for (const Row& r : rows) {
        const Rating rating = static_cast<Rating>(r.rating);
        const bool first = r.review == 0;
        const MemoryState before = cards[r.card];
        const MemoryState after = first ? fsrs.Initial(rating) : fsrs.Next(before, r.elapsed, rating);
        cards[r.card] = after;
        const std::string where = "card " + std::to_string(r.card) + " review " + std::to_string(r.review);
        EXPECT_NEAR(after.Stability, r.stability, 1e-8 * std::max(1.0, r.stability)) << where;
        EXPECT_NEAR(after.Difficulty, r.difficulty, 1e-8) << where;
        EXPECT_EQ(fsrs.IntervalDays(after.Stability), r.interval) << where;
        if (!first && r.elapsed == 0 && r.rating >= 2) {
            ++sameDayHoldingGrades;
            EXPECT_GE(after.Stability, before.Stability) << where << ": a same-day pass shortened the memory";
        }
    }
    EXPECT_GE(sameDayHoldingGrades, 18);
}
