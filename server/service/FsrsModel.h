// The FSRS-6 memory model written once for any number type: plain doubles for scheduling (rounded at
// every step as the reference implementation rounds) and numbers that carry their derivatives for
// fitting a learner's weights (where rounding would only hide the slope). The number type provides +,
// -, *, / with doubles, and exp, log and pow found by argument-dependent lookup.
#pragma once

#include <array>
#include <cmath>
#include <type_traits>

namespace velunora::server::fsrs {

inline constexpr double MinimumStability = 0.001;
inline constexpr double MaximumStability = 36500;
// A first grade never starts a memory below a tenth of a day, whatever the weights.
inline constexpr double MinimumInitialStability = 0.1;

inline double ValueOf(double x) {
    return x;
}
// Rounded half up to 8 decimals, as the reference does after each formula.
inline double Round8(double x) {
    return std::floor(x * 1e8 + 0.5) / 1e8;
}

template <typename T>
T Clamp(const T& x, double low, double high) {
    if (ValueOf(x) < low) return T(low);
    if (ValueOf(x) > high) return T(high);
    return x;
}

template <typename T>
const T& Smaller(const T& a, const T& b) {
    return ValueOf(b) < ValueOf(a) ? b : a;
}

template <typename T>
struct MemoryOf {
    T stability, difficulty;
};

// grade: 1 Again, 2 Hard, 3 Good, 4 Easy.
template <typename T>
class Model {
  public:
    using Weights = std::array<T, 21>;

    explicit Model(const Weights& weights) : w(weights), factor(Factor(weights)) {}

    const Weights& Parameters() const { return w; }

    // R(t, S) = (1 + f·t/S)^-w20, with f chosen so that R(S, S) = 0.9.
    T Retrievability(double elapsedDays, const T& stability) const {
        using std::pow;
        return Round(pow(1.0 + factor * elapsedDays / stability, -w[20]));
    }
    // Days per day of stability until recall falls to the retention.
    T IntervalModifier(double retention) const {
        using std::exp;
        using std::log;
        return Round((exp(log(T(retention)) / -w[20]) - 1.0) / factor);
    }

    MemoryOf<T> Initial(int grade) const {
        T stability = w[grade - 1];
        if (ValueOf(stability) < MinimumInitialStability) stability = T(MinimumInitialStability);
        return {stability, Clamp(InitialDifficulty(grade), 1.0, 10.0)};
    }

    // The state after a grade given elapsedDays (whole days) after the previous review.
    MemoryOf<T> Next(const MemoryOf<T>& m, int elapsedDays, int grade) const {
        T stability;
        if (elapsedDays <= 0) {
            stability = ShortTerm(m.stability, grade);
        } else {
            const T r = Retrievability(elapsedDays, m.stability);
            stability = grade == 1 ? Forget(m, r) : Recall(m, r, grade);
        }
        return {stability, NextDifficulty(m.difficulty, grade)};
    }

  private:
    Weights w;
    T factor;

    static T Factor(const Weights& w) {
        using std::exp;
        using std::log;
        return Round(exp(log(0.9) / -w[20]) - 1.0);
    }

    static T Round(const T& x) {
        if constexpr (std::is_same_v<T, double>) {
            return Round8(x);
        } else {
            return x;
        }
    }

    T InitialDifficulty(int grade) const {
        using std::exp;
        return Round(w[4] - exp(w[5] * (grade - 1.0)) + 1.0);
    }

    T NextDifficulty(const T& d, int grade) const {
        const T delta = w[6] * -(grade - 3.0);
        const T damped = d + Round(delta * (10.0 - d) / 9.0);
        // NOTE: mean reversion targets the unclamped initial difficulty of Easy, as FSRS-6 does.
        const T reverted = Round(w[7] * InitialDifficulty(4) + (1.0 - w[7]) * damped);
        return Clamp(reverted, 1.0, 10.0);
    }

    T Recall(const MemoryOf<T>& m, const T& r, int grade) const {
        using std::exp;
        using std::pow;
        T growth =
            exp(w[8]) * (11.0 - m.difficulty) * pow(m.stability, -w[9]) * (exp(w[10] * (1.0 - r)) - 1.0);
        if (grade == 2) growth = growth * w[15];
        if (grade == 4) growth = growth * w[16];
        return Round(Clamp(m.stability * (growth + 1.0), MinimumStability, MaximumStability));
    }

    T Forget(const MemoryOf<T>& m, const T& r) const {
        using std::exp;
        using std::pow;
        const T longTerm = Round(Clamp(w[11] * pow(m.difficulty, -w[12]) *
                                           (pow(m.stability + 1.0, w[13]) - 1.0) * exp(w[14] * (1.0 - r)),
                                       MinimumStability, MaximumStability));
        const T shortTerm = Round(m.stability / exp(w[17] * w[18]));
        return Smaller(Clamp(shortTerm, MinimumStability, MaximumStability), longTerm);
    }

    // A same-day review: only Again may shorten the memory; Hard, Good and Easy never do, however long
    // the memory already is.
    T ShortTerm(const T& s, int grade) const {
        using std::exp;
        using std::pow;
        T increase = exp(w[17] * (grade - 3.0 + w[18])) * pow(s, -w[19]);
        if (grade != 1 && ValueOf(increase) < 1.0) increase = T(1.0);
        return Round(Clamp(s * increase, MinimumStability, MaximumStability));
    }
};

}  // namespace velunora::server::fsrs
