// Review logs of simulated learners whose memory follows weights of their own, for the tests and the
// benchmark of per-learner FSRS fitting. The review days come from the default scheduler, as on the
// server before a learner is fitted.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "server/service/FsrsFit.h"

namespace velunora::testing {

// Weights around the defaults, each scaled by e^N(0, spread) and kept inside its bounds.
inline server::Fsrs::Weights SimulatedMemory(std::mt19937& random, double spread) {
    std::normal_distribution<double> scale(0.0, spread);
    server::Fsrs::Weights w = server::Fsrs::DefaultWeights;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto [low, high] = server::FsrsFit::Bounds[i];
        w[i] = std::clamp(w[i] * std::exp(scale(random)), low, high);
    }
    return w;
}

// Reviews cards until the log holds at least `reviews` reviews: each card comes back when the default
// scheduler says, the learner 0 to 5 days late, recalling with the probability their true memory gives,
// and after a lapse sometimes looking at the word again the same day.
inline std::vector<server::CardHistory> SimulatedLog(const server::Fsrs::Weights& memory, std::size_t reviews,
                                                     std::mt19937& random) {
    using server::Rating;
    const server::Fsrs truth(memory), scheduler;
    std::uniform_real_distribution<double> unit(0, 1);
    const int lateness[] = {0, 0, 0, 1, 2, 5};
    std::vector<server::CardHistory> cards;
    std::size_t total = 0;
    while (total < reviews) {
        server::CardHistory card;
        const double first = unit(random);
        Rating rating = first < 0.25  ? Rating::Again
                        : first < 0.4 ? Rating::Hard
                        : first < 0.9 ? Rating::Good
                                      : Rating::Easy;
        server::MemoryState real = truth.Initial(rating), seen = scheduler.Initial(rating);
        card.push_back({0, rating});
        const int length = 3 + static_cast<int>(unit(random) * 8);
        for (int k = 1; k < length; ++k) {
            int elapsed =
                scheduler.IntervalDays(seen.Stability) + lateness[static_cast<int>(unit(random) * 6)];
            if (rating == Rating::Again && unit(random) < 0.3) elapsed = 0;
            const bool recalled = unit(random) < truth.Retrievability(elapsed, real.Stability);
            const double grade = unit(random);
            rating = !recalled      ? Rating::Again
                     : grade < 0.15 ? Rating::Hard
                     : grade < 0.85 ? Rating::Good
                                    : Rating::Easy;
            real = truth.Next(real, elapsed, rating);
            seen = scheduler.Next(seen, elapsed, rating);
            card.push_back({elapsed, rating});
        }
        total += card.size();
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace velunora::testing
