#include "server/service/Fsrs.h"

#include <algorithm>
#include <cmath>

namespace velunora::server {
namespace {

constexpr double MinimumStability = 0.001;
constexpr std::int64_t SecondsPerDay = 86400;

double Grade(Rating rating) {
    return static_cast<double>(rating);
}

}  // namespace

Fsrs::Fsrs(const Weights& weights, double desiredRetention)
    : w(weights), retention(desiredRetention), factor(std::pow(0.9, -1.0 / weights[20]) - 1.0) {}

double Fsrs::Retrievability(double elapsedDays, double stability) const {
    return std::pow(1.0 + factor * elapsedDays / stability, -w[20]);
}

int Fsrs::IntervalDays(double stability) const {
    double days = stability / factor * (std::pow(retention, -1.0 / w[20]) - 1.0);
    return static_cast<int>(std::clamp<long>(std::lround(days), 1, MaximumIntervalDays));
}

double Fsrs::InitialDifficulty(Rating rating) const {
    return w[4] - std::exp(w[5] * (Grade(rating) - 1.0)) + 1.0;
}

MemoryState Fsrs::Initial(Rating rating) const {
    return {std::max(w[static_cast<int>(rating) - 1], MinimumStability),
            std::clamp(InitialDifficulty(rating), 1.0, 10.0)};
}

double Fsrs::NextDifficulty(double difficulty, Rating rating) const {
    double delta = -w[6] * (Grade(rating) - 3.0);
    double damped = difficulty + delta * (10.0 - difficulty) / 9.0;
    // NOTE: mean reversion targets the unclamped initial difficulty of Easy, as FSRS-6 does.
    double reverted = w[7] * InitialDifficulty(Rating::Easy) + (1.0 - w[7]) * damped;
    return std::clamp(reverted, 1.0, 10.0);
}

double Fsrs::RecallStability(const MemoryState& state, double retrievability, Rating rating) const {
    double hardPenalty = rating == Rating::Hard ? w[15] : 1.0;
    double easyBonus = rating == Rating::Easy ? w[16] : 1.0;
    double growth = std::exp(w[8]) * (11.0 - state.Difficulty) * std::pow(state.Stability, -w[9]) *
                    (std::exp(w[10] * (1.0 - retrievability)) - 1.0) * hardPenalty * easyBonus;
    return state.Stability * (growth + 1.0);
}

double Fsrs::ForgetStability(const MemoryState& state, double retrievability) const {
    double longTerm = w[11] * std::pow(state.Difficulty, -w[12]) *
                      (std::pow(state.Stability + 1.0, w[13]) - 1.0) *
                      std::exp(w[14] * (1.0 - retrievability));
    double shortTerm = state.Stability / std::exp(w[17] * w[18]);
    return std::min(longTerm, shortTerm);
}

double Fsrs::ShortTermStability(double stability, Rating rating) const {
    double increase = std::exp(w[17] * (Grade(rating) - 3.0 + w[18])) * std::pow(stability, -w[19]);
    if (rating == Rating::Good || rating == Rating::Easy) increase = std::max(increase, 1.0);
    return stability * increase;
}

MemoryState Fsrs::Next(const MemoryState& state, int elapsedDays, Rating rating) const {
    double stability;
    if (elapsedDays <= 0) {
        stability = ShortTermStability(state.Stability, rating);
    } else {
        double r = Retrievability(elapsedDays, state.Stability);
        stability = rating == Rating::Again ? ForgetStability(state, r) : RecallStability(state, r, rating);
    }
    return {std::max(stability, MinimumStability), NextDifficulty(state.Difficulty, rating)};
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
