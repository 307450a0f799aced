// The FSRS-6 model against values worked out by hand from the published formulas and default weights.
#include <gtest/gtest.h>

#include <cmath>

#include "server/service/Fsrs.h"

using namespace velunora::server;

namespace {

constexpr std::int64_t Day = 86400;

}  // namespace

TEST(Fsrs, ForgettingCurvePassesNinetyPercentAtTheStability) {
    Fsrs fsrs;
    // R(t, S) = (1 + f·t/S)^-w20 with f = 0.9^(-1/w20) - 1, so R(S, S) = 0.9 whatever S is.
    for (double s : {0.5, 2.3065, 40.0})
        EXPECT_NEAR(fsrs.Retrievability(s, s), 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(fsrs.Retrievability(0, 3), 1.0);
    EXPECT_GT(fsrs.Retrievability(1, 3), fsrs.Retrievability(2, 3));
    // At the desired retention 0.9 the interval is the stability, rounded, never below one day.
    EXPECT_EQ(fsrs.IntervalDays(0.212), 1);
    EXPECT_EQ(fsrs.IntervalDays(2.3065), 2);
    EXPECT_EQ(fsrs.IntervalDays(10.5), 11);
    EXPECT_EQ(fsrs.IntervalDays(1e9), Fsrs::MaximumIntervalDays);
}

TEST(Fsrs, FirstGradeTakesTheInitialStabilityAndDifficulty) {
    // S0 = w[G-1]; D0 = w4 - e^(w5·(G-1)) + 1 clamped to 1..10.
    struct Case {
        Rating rating;
        double stability, difficulty;
        int interval;
    } cases[] = {
        {Rating::Again, 0.212, 6.4133, 1},
        {Rating::Hard, 1.2931, 5.1121707, 1},
        {Rating::Good, 2.3065, 2.1181040, 2},
        {Rating::Easy, 8.2956, 1.0, 8},
    };
    Fsrs fsrs;
    for (const auto& c : cases) {
        auto m = fsrs.Initial(c.rating);
        EXPECT_NEAR(m.Stability, c.stability, 1e-6);
        EXPECT_NEAR(m.Difficulty, c.difficulty, 1e-6);
        EXPECT_EQ(fsrs.IntervalDays(m.Stability), c.interval);
    }
}

TEST(Fsrs, ReviewHistoryFollowsThePublishedUpdates) {
    // Each review comes when the card falls due (elapsed = the previous interval) unless noted. With
    // f = 0.9^(-1/w20) - 1 = 0.980346 and D0(easy) = w4 - e^(3·w5) + 1 = -4.771631 (unclamped):
    //   recall:  S' = S·(e^w8·(11-D)·S^-w9·(e^(w10·(1-R)) - 1)·[w15 if hard]·[w16 if easy] + 1)
    //   lapse:   S' = min(w11·D^-w12·((S+1)^w13 - 1)·e^(w14·(1-R)), S / e^(w17·w18))
    //   same day: S' = S·e^(w17·(G-3+w18))·S^-w19, not below S for good and easy
    //   D' = w7·D0(easy) + (1-w7)·(D + -w6·(G-3)·(10-D)/9), clamped to 1..10
    //   interval = round(S / f · (0.9^(-1/w20) - 1)) = round(S), at least 1
    // R is (1 + f·t/S)^-w20 at the moment of the review.
    struct Step {
        std::int64_t day;
        Rating rating;
        double stability, difficulty;
        int interval;
    } steps[] = {
        {0, Rating::Good, 2.3065, 2.1181, 2},     // S0 = w2, D0 = w4 - e^(2·w5) + 1
        {2, Rating::Good, 10.9643, 2.1112, 11},   // R(2, 2.3065) = 0.909493
        {13, Rating::Hard, 32.2033, 4.7483, 32},  // R(11, 10.9643) = 0.899777
        {45, Rating::Again, 2.4011, 8.2590, 2},   // R(32, 32.2033) = 0.900434; the long-term lapse term
        {47, Rating::Good, 5.0828, 8.2460, 5},    // R(2, 2.4011) = 0.912059
        {47, Rating::Easy, 8.2554, 7.6451, 8},    // same day: × e^(w17·(1+w18))·5.0828^-w19 = 1.624166
    };
    Fsrs fsrs;
    CardSchedule card;
    std::int64_t start = 1'700'000'000;
    for (const auto& s : steps) {
        std::int64_t now = start + s.day * Day + 3600;
        card = fsrs.Review(card, now, s.rating);
        EXPECT_NEAR(card.Memory.Stability, s.stability, 5e-4) << "day " << s.day;
        EXPECT_NEAR(card.Memory.Difficulty, s.difficulty, 5e-4) << "day " << s.day;
        EXPECT_EQ(card.IntervalDays, s.interval) << "day " << s.day;
        EXPECT_EQ(card.Due, now + s.interval * Day);
    }
    EXPECT_EQ(card.Reps, 6);
    EXPECT_EQ(card.Lapses, 1);
}

TEST(Fsrs, QualitiesMapToTheFourGrades) {
    EXPECT_EQ(RatingFromQuality(1), Rating::Again);
    EXPECT_EQ(RatingFromQuality(3), Rating::Hard);
    EXPECT_EQ(RatingFromQuality(4), Rating::Good);
    EXPECT_EQ(RatingFromQuality(5), Rating::Easy);
    for (int q : {0, 2, 6, -1})
        EXPECT_FALSE(RatingFromQuality(q).has_value()) << q;
}
