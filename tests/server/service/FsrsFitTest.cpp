// Fitting a learner's FSRS weights: the fit predicts a learner whose memory differs from the defaults
// better than the defaults do, never leaves the published bounds, and the server keeps the defaults
// for a learner below the threshold, stores the fit once the log is long enough and schedules with it.
#include <gtest/gtest.h>

#include <random>

#include "server/service/FsrsFit.h"
#include "server/service/FsrsFitter.h"
#include "tests/server/support/TestStore.h"
#include "tests/support/SimulatedReviews.h"
#include "tests/support/TempDir.h"

using namespace velunora::server;
using velunora::testing::SimulatedLog;
using velunora::testing::SimulatedMemory;
using velunora::testing::TempDir;
using velunora::testing::TestStore;

namespace {

// Enough steps to beat the defaults on these logs, few enough for a unit test.
constexpr int Steps = 60;

void ExpectInsideBounds(const Fsrs::Weights& w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_GE(w[i], FsrsFit::Bounds[i].first) << "w" << i;
        EXPECT_LE(w[i], FsrsFit::Bounds[i].second) << "w" << i;
    }
}

// A learner with a log of `reviews` reviews in the store, one word per card.
std::int64_t LearnerWithLog(Store& store, std::string_view phone, const std::vector<CardHistory>& cards) {
    return store.Write([&](StoreTx& tx) {
        const std::int64_t learner = tx.InsertLearner(phone, 1, 0);
        std::int64_t day = 0;
        for (std::size_t c = 0; c < cards.size(); ++c) {
            const std::string word = "word" + std::to_string(c);
            tx.UpsertWord({learner, word, "", "", 1});
            const std::int64_t card = tx.WordByText(learner, word).value().Id;
            for (const ReviewRecord& r : cards[c]) {
                day += r.elapsedDays;
                tx.InsertReview({card, day * 86400 + static_cast<std::int64_t>(c), static_cast<int>(r.rating),
                                 r.elapsedDays, 1});
            }
        }
        return learner;
    });
}

}  // namespace

TEST(FsrsFit, PredictsALearnerWhoseMemoryDiffersBetterThanTheDefaults) {
    std::mt19937 random(11);
    // A learner who forgets fast: lower recall growth and a steeper forgetting curve.
    Fsrs::Weights memory = Fsrs::DefaultWeights;
    memory[8] = 1.2;
    memory[20] = 0.5;
    const auto train = SimulatedLog(memory, 2000, random);
    const auto test = SimulatedLog(memory, 2000, random);
    const Fsrs::Weights fitted = FsrsFit::Fit(train, 150);
    ExpectInsideBounds(fitted);
    EXPECT_LT(FsrsFit::Evaluate(fitted, test).logLoss, FsrsFit::Evaluate(Fsrs::DefaultWeights, test).logLoss);
    EXPECT_LT(FsrsFit::Evaluate(fitted, test).rmse, FsrsFit::Evaluate(Fsrs::DefaultWeights, test).rmse);
}

TEST(FsrsFit, NeverLeavesThePublishedBounds) {
    // Logs that pull the weights as far as they go: everything forgotten after a day, everything
    // remembered after years.
    std::vector<CardHistory> forgetful, perfect;
    for (int c = 0; c < 60; ++c) {
        forgetful.push_back({{0, Rating::Easy}, {1, Rating::Again}, {1, Rating::Again}, {2, Rating::Again}});
        perfect.push_back(
            {{0, Rating::Again}, {400, Rating::Easy}, {3000, Rating::Easy}, {9000, Rating::Easy}});
    }
    for (const auto* log : {&forgetful, &perfect}) {
        const Fsrs::Weights w = FsrsFit::Fit(*log, 300);
        ExpectInsideBounds(w);
        const Fsrs scheduler(w);
        EXPECT_GE(scheduler.IntervalDays(scheduler.Initial(Rating::Good).Stability), 1);
    }
}

TEST(FsrsFitter, KeepsTheDefaultsBelowTheThresholdThenFitsStoresAndSchedulesWithTheFit) {
    TempDir dir;
    TestStore storage(dir.Path());
    std::mt19937 random(5);
    // Far enough from the defaults that the fit wins on the learner's own log.
    Fsrs::Weights memory = Fsrs::DefaultWeights;
    memory[8] = 1.0;
    memory[20] = 0.6;
    for (int i = 0; i < 4; ++i)
        memory[i] *= 0.5;
    auto log = SimulatedLog(memory, FsrsFit::MinimumReviews + 400, random);
    // Below the threshold: the same learner's first cards only.
    std::vector<CardHistory> shortLog;
    for (const CardHistory& card : log) {
        if (FsrsFit::CountReviews(shortLog) + card.size() >= FsrsFit::MinimumReviews) break;
        shortLog.push_back(card);
    }
    const std::int64_t learner = LearnerWithLog(storage, "+989120000001", shortLog);
    {
        FsrsFitter fitter(
            storage, [] { return std::int64_t{1000}; }, Steps);
        fitter.ReviewAdded(learner);
        fitter.WaitIdle();
        EXPECT_FALSE(fitter.FitNow(learner));
    }
    const auto defaults =
        storage->Read([&](StoreTx& tx) { return FsrsFitter::SchedulerFor(tx, learner).Parameters(); });
    EXPECT_EQ(defaults, Fsrs::DefaultWeights);
    EXPECT_FALSE(storage->Read([&](StoreTx& tx) { return tx.Weights(learner); })) << "nothing stored";

    // The whole log: the worker fits, stores, and the scheduler uses the fitted weights.
    const std::int64_t fitted = LearnerWithLog(storage, "+989120000002", log);
    FsrsFitter fitter(
        storage, [] { return std::int64_t{2000}; }, Steps);
    fitter.ReviewAdded(fitted);
    fitter.WaitIdle();
    const auto weights =
        storage->Read([&](StoreTx& tx) { return FsrsFitter::SchedulerFor(tx, fitted).Parameters(); });
    EXPECT_NE(weights, Fsrs::DefaultWeights);
    ExpectInsideBounds(weights);
    const auto stored = storage->Read([&](StoreTx& tx) { return tx.Weights(fitted); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Reviews, static_cast<std::int64_t>(FsrsFit::CountReviews(log)));
    EXPECT_EQ(stored->FittedAt, 2000);

    // Stored weights that are not usable (a weight outside its bounds) give the defaults again.
    storage->Write([&](StoreTx& tx) {
        tx.SaveWeights(
            fitted,
            {"0.2 1.3 2.3 8.3 6.4 0.8 3.0 0.001 1.9 0.17 0.8 1.5 0.06 0.26 1.6 0.6 1.9 0.5 0.09 0.07 0.95",
             stored->Reviews, stored->FittedAt});
    });
    EXPECT_EQ(storage->Read([&](StoreTx& tx) { return FsrsFitter::SchedulerFor(tx, fitted).Parameters(); }),
              Fsrs::DefaultWeights);
}
