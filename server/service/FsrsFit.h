// Fits a learner's FSRS-6 weights to their own review log: the FSRS log-loss of predicting, at each
// review that comes a day or more after the previous one, whether the word was recalled, minimised by
// Adam from the published defaults, every step kept inside the published bounds of each weight.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "server/service/Fsrs.h"

namespace velunora::server {

// One graded review of a card; elapsedDays counts whole days since the card's previous review (0 for
// the first and for the same day).
struct ReviewRecord {
    int elapsedDays = 0;
    Rating rating = Rating::Good;
};
using CardHistory = std::vector<ReviewRecord>;  // one card's reviews, oldest first

class FsrsFit {
  public:
    // From this many reviews on, weights fitted to a simulated learner predict their held-out reviews
    // better than the defaults for three learners in four (bench/server/FsrsFitBench.cpp); below it
    // the defaults stay.
    static constexpr std::size_t MinimumReviews = 1200;
    static constexpr int DefaultSteps = 300;

    // The published bounds of w0..w20 (with short-term scheduling on).
    static constexpr std::array<std::pair<double, double>, 21> Bounds{{
        {0.001, 100},  {0.001, 100}, {0.001, 100}, {0.001, 100}, {1, 10},    {0.001, 4},    {0.001, 4},
        {0.001, 0.75}, {0, 4.5},     {0, 0.8},     {0.001, 3.5}, {0.001, 5}, {0.001, 0.25}, {0.001, 0.9},
        {0, 4},        {0, 1},       {1, 6},       {0, 2},       {0, 2},     {0.01, 0.8},   {0.1, 0.8},
    }};

    // The mean log-loss and the root mean square of (recalled − predicted recall) over the reviews
    // that are predicted (a day or more after the previous one).
    struct Score {
        double logLoss = 0, rmse = 0;
        std::size_t predicted = 0;
    };
    static Score Evaluate(const Fsrs::Weights& weights, const std::vector<CardHistory>& cards);

    // Weights fitted to cards in `steps` full passes; the defaults when no review can be predicted.
    // Stops early, returning the weights so far, when cancel becomes true.
    static Fsrs::Weights Fit(const std::vector<CardHistory>& cards, int steps = DefaultSteps,
                             const std::atomic<bool>* cancel = nullptr);

    // Fit checked on the learner's own log: each fifth of the cards predicted by weights fitted to the
    // other four fifths; when that beats the defaults, the weights fitted to every card. Nothing when
    // the defaults predict as well.
    static std::optional<Fsrs::Weights> FitIfBetter(const std::vector<CardHistory>& cards,
                                                    int steps = DefaultSteps,
                                                    const std::atomic<bool>* cancel = nullptr);

    static std::size_t CountReviews(const std::vector<CardHistory>& cards);
};

}  // namespace velunora::server
