#include "server/service/Fsrs.h"

#include <algorithm>
#include <cmath>

namespace velunora::server {
namespace {

constexpr double MinimumStability = 0.001;
constexpr double MaximumStability = 36500;
// A first grade never starts a memory below a tenth of a day, whatever the weights.
constexpr double MinimumInitialStability = 0.1;
constexpr std::int64_t SecondsPerDay = 86400;

double Grade(Rating rating) {
    return static_cast<double>(rating);
}

// The reference rounds every intermediate result to 8 decimals (half up); doing the same keeps long
// review histories equal to it rather than drifting by the last digits.
double Round8(double x) {
    return std::floor(x * 1e8 + 0.5) / 1e8;
}

}  // namespace

Fsrs::Fsrs(const Weights& weights, double desiredRetention)
    : w(weights),
      retention(desiredRetention),
      factor(Round8(std::pow(0.9, -1.0 / weights[20]) - 1.0)),
      intervalModifier(Round8((std::pow(desiredRetention, -1.0 / weights[20]) - 1.0) / factor)) {}

double Fsrs::Retrievability(double elapsedDays, double stability) const {
    return Round8(std::pow(1.0 + factor * elapsedDays / stability, -w[20]));
}

int Fsrs::IntervalDays(double stability) const {
    const double days = std::floor(stability * intervalModifier + 0.5);
    return static_cast<int>(std::clamp(days, 1.0, static_cast<double>(MaximumIntervalDays)));
}

double Fsrs::InitialDifficulty(Rating rating) const {
    return Round8(w[4] - std::exp(w[5] * (Grade(rating) - 1.0)) + 1.0);
}

MemoryState Fsrs::Initial(Rating rating) const {
    return {std::max(w[static_cast<int>(rating) - 1], MinimumInitialStability),
            std::clamp(InitialDifficulty(rating), 1.0, 10.0)};
}

double Fsrs::NextDifficulty(double difficulty, Rating rating) const {
    const double delta = -w[6] * (Grade(rating) - 3.0);
    const double damped = difficulty + Round8(delta * (10.0 - difficulty) / 9.0);
    // NOTE: mean reversion targets the unclamped initial difficulty of Easy, as FSRS-6 does.
    const double reverted = Round8(w[7] * InitialDifficulty(Rating::Easy) + (1.0 - w[7]) * damped);
    return std::clamp(reverted, 1.0, 10.0);
}

double Fsrs::RecallStability(const MemoryState& state, double retrievability, Rating rating) const {
    const double hardPenalty = rating == Rating::Hard ? w[15] : 1.0;
    const double easyBonus = rating == Rating::Easy ? w[16] : 1.0;
    const double growth = std::exp(w[8]) * (11.0 - state.Difficulty) * std::pow(state.Stability, -w[9]) *
                          (std::exp(w[10] * (1.0 - retrievability)) - 1.0) * hardPenalty * easyBonus;
    return Round8(std::clamp(state.Stability * (growth + 1.0), MinimumStability, MaximumStability));
}

double Fsrs::ForgetStability(const MemoryState& state, double retrievability) const {
    const double longTerm = Round8(std::clamp(w[11] * std::pow(state.Difficulty, -w[12]) *
                                                  (std::pow(state.Stability + 1.0, w[13]) - 1.0) *
                                                  std::exp(w[14] * (1.0 - retrievability)),
                                              MinimumStability, MaximumStability));
    const double shortTerm = Round8(state.Stability / std::exp(w[17] * w[18]));
    return std::clamp(shortTerm, MinimumStability, longTerm);
}

// A same-day review: only Again may shorten the memory; Hard, Good and Easy never do, however long the
// memory already is.
double Fsrs::ShortTermStability(double stability, Rating rating) const {
    double increase = std::exp(w[17] * (Grade(rating) - 3.0 + w[18])) * std::pow(stability, -w[19]);
    if (rating != Rating::Again) increase = std::max(increase, 1.0);
    return Round8(std::clamp(stability * increase, MinimumStability, MaximumStability));
}

MemoryState Fsrs::Next(const MemoryState& state, int elapsedDays, Rating rating) const {
    double stability;
    if (elapsedDays <= 0) {
        stability = ShortTermStability(state.Stability, rating);
    } else {
        const double r = Retrievability(elapsedDays, state.Stability);
        stability = rating == Rating::Again ? ForgetStability(state, r) : RecallStability(state, r, rating);
    }
    return {stability, NextDifficulty(state.Difficulty, rating)};
}

int Fsrs::ElapsedDays(std::int64_t lastReview, std::int64_t now) {
    return static_cast<int>(std::max<std::int64_t>(0, now - lastReview) / SecondsPerDay);
}

CardSchedule Fsrs::Review(const CardSchedule& card, std::int64_t now, Rating rating) const {
    CardSchedule next = card;
    if (card.Reps == 0) {
        next.Memory = Initial(rating);
    } else {
        next.Memory = Next(card.Memory, ElapsedDays(card.LastReview, now), rating);
        if (rating == Rating::Again) ++next.Lapses;
    }
    ++next.Reps;
    next.IntervalDays = IntervalDays(next.Memory.Stability);
    next.LastReview = now;
    next.Due = now + static_cast<std::int64_t>(next.IntervalDays) * SecondsPerDay;
    return next;
}

std::optional<Rating> RatingFromQuality(int quality) {
    switch (quality) {
        case 1:
            return Rating::Again;
        case 3:
            return Rating::Hard;
        case 4:
            return Rating::Good;
        case 5:
            return Rating::Easy;
        default:
            return std::nullopt;
    }
}

}  // namespace velunora::server
