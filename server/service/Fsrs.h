// FSRS-6 spaced-repetition memory model: how stability and difficulty of a card change with each grade,
// the forgetting curve and the review interval that keeps recall at the desired retention. Pure maths, no
// storage; VocabStore keeps the per-card state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/service/FsrsModel.h"

namespace velunora::server {

// The four grades of FSRS; the app's qualities 1/3/4/5 map onto them (RatingFromQuality).
enum class Rating : int { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// Stability in days (the interval at which recall falls to 90 %), difficulty in 1..10.
struct MemoryState {
    double Stability = 0;
    double Difficulty = 0;
};

// A card's schedule as stored: Reps counts graded reviews, times are Unix seconds.
struct CardSchedule {
    int Reps = 0;
    int Lapses = 0;
    MemoryState Memory;
    int IntervalDays = 0;
    std::int64_t LastReview = 0;
    std::int64_t Due = 0;
};

class Fsrs {
  public:
    using Weights = std::array<double, 21>;
    // The published FSRS-6 defaults, w0..w20.
    static constexpr Weights DefaultWeights{0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                            0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                            1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
    static constexpr double DefaultRetention = 0.9;
    static constexpr int MaximumIntervalDays = 36500;

    explicit Fsrs(const Weights& weights = DefaultWeights, double desiredRetention = DefaultRetention);

    // Probability of recall after elapsedDays for a memory of the given stability (the power-law curve
    // whose decay is w20).
    double Retrievability(double elapsedDays, double stability) const;
    // Days until recall drops to the desired retention, rounded to whole days, at least 1.
    int IntervalDays(double stability) const;
    // State after the very first grade of a card.
    MemoryState Initial(Rating rating) const;
    // State after a grade given elapsedDays (whole days) after the previous review; 0 means the same day.
    MemoryState Next(const MemoryState& state, int elapsedDays, Rating rating) const;
    // Whole days between two moments (Unix seconds), 0 when `now` is not later.
    static int ElapsedDays(std::int64_t lastReview, std::int64_t now);
    // Applies a grade given at `now` (Unix seconds) to a stored schedule.
    CardSchedule Review(const CardSchedule& card, std::int64_t now, Rating rating) const;

    const Weights& Parameters() const { return model.Parameters(); }

  private:
    fsrs::Model<double> model;
    double intervalModifier;  // days per day of stability at the desired retention
};

// Maps the app's review quality (1 forgot, 3 hard, 4 good, 5 easy) to a grade; none for any other value.
std::optional<Rating> RatingFromQuality(int quality);

}  // namespace velunora::server
