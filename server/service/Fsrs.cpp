/*
 * Turns a grade into a card's next schedule. Review picks the first or a follow-up memory state
 * from the model, derives the interval from the new stability and sets the due time from that.
 * Nothing is stored here; the caller gets a changed copy of the card.
 */
#include "server/service/Fsrs.h"

#include <algorithm>
#include <cmath>

namespace velunora::server {
namespace {

constexpr std::int64_t SecondsPerDay = 86400;

}  // namespace

Fsrs::Fsrs(const Weights& weights, double desiredRetention)
    : model(weights), intervalModifier(model.IntervalModifier(desiredRetention)) {}

double Fsrs::Retrievability(double elapsedDays, double stability) const {
    return model.Retrievability(elapsedDays, stability);
}

int Fsrs::IntervalDays(double stability) const {
    // Rounds to the nearest day: with a modifier of 1, stability 2.3065 gives 2 days, and 0.212
    // gives 0, which the clamp raises to 1.
    const double days = std::floor(stability * intervalModifier + 0.5);
    return static_cast<int>(std::clamp(days, 1.0, static_cast<double>(MaximumIntervalDays)));
}

MemoryState Fsrs::Initial(Rating rating) const {
    const auto m = model.Initial(static_cast<int>(rating));
    return {m.stability, m.difficulty};
}

MemoryState Fsrs::Next(const MemoryState& state, int elapsedDays, Rating rating) const {
    const auto m = model.Next({state.Stability, state.Difficulty}, elapsedDays, static_cast<int>(rating));
    return {m.stability, m.difficulty};
}

int Fsrs::ElapsedDays(std::int64_t lastReview, std::int64_t now) {
    return static_cast<int>(std::max<std::int64_t>(0, now - lastReview) / SecondsPerDay);
}

CardSchedule Fsrs::Review(const CardSchedule& card, std::int64_t now, Rating rating) const {
    CardSchedule next = card;
    // A first grade has no earlier state to build on, and even Again does not count as a lapse.
    if (card.Reps == 0) {
        next.Memory = Initial(rating);
    } else {
        next.Memory = Next(card.Memory, ElapsedDays(card.LastReview, now), rating);
        if (rating == Rating::Again) ++next.Lapses;
    }
    ++next.Reps;
    next.IntervalDays = IntervalDays(next.Memory.Stability);
    next.LastReview = now;
    // Widened before multiplying, since 36500 days are 3,153,600,000 seconds, more than a 32-bit
    // int holds.
    next.Due = now + static_cast<std::int64_t>(next.IntervalDays) * SecondsPerDay;
    return next;
}

std::optional<Rating> RatingFromQuality(int quality) {
    // Qualities are not grade numbers: casting 3 would give Good instead of Hard.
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
