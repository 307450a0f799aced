/*
 * Scores and fits the memory model's weights by replaying review histories. Run does the replay
 * for both uses: with plain doubles it gives Evaluate the loss and squared error, with Dual
 * numbers it also carries the gradient that Fit follows downhill. FitIfBetter combines the two on
 * splits of the cards to decide whether fitted weights are worth having. Nothing is kept between
 * calls, and the cancel flag is polled between passes.
 */
#include "server/service/FsrsFit.h"

#include <algorithm>
#include <cmath>

#include "server/service/FsrsModel.h"

namespace velunora::server {
namespace fsrs {
namespace {

// Has to equal the size of Fsrs::Weights and of Bounds, since both are indexed up to N.
constexpr std::size_t N = 21;

// A number with its derivatives by the 21 weights (forward-mode differentiation): one pass over a
// learner's log gives the loss and its whole gradient.
struct Dual {
    double v = 0;
    std::array<double, N> d{};

    Dual() = default;
    // A plain number does not depend on the weights, so its derivatives stay zero.
    Dual(double value) : v(value) {}  // NOLINT: constants mix freely with weights

    // Seeds the differentiation: weight number index changes at rate 1 with itself and at rate 0
    // with the others.
    static Dual Variable(double value, std::size_t index) {
        Dual x(value);
        x.d[index] = 1;
        return x;
    }
};

// The model's Clamp and Smaller find this overload and so branch on the value alone. A result
// clamped to a limit is a constant with no slope.
double ValueOf(const Dual& x) {
    return x.v;
}

// The chain rule for a function of one argument: value is f(x) and slope is f'(x).
Dual Scaled(const Dual& x, double value, double slope) {
    Dual out(value);
    for (std::size_t i = 0; i < N; ++i)
        out.d[i] = x.d[i] * slope;
    return out;
}

Dual operator+(const Dual& a, const Dual& b) {
    Dual out(a.v + b.v);
    for (std::size_t i = 0; i < N; ++i)
        out.d[i] = a.d[i] + b.d[i];
    return out;
}
Dual operator-(const Dual& a, const Dual& b) {
    Dual out(a.v - b.v);
    for (std::size_t i = 0; i < N; ++i)
        out.d[i] = a.d[i] - b.d[i];
    return out;
}
Dual operator-(const Dual& a) {
    return Scaled(a, -a.v, -1);
}
Dual operator*(const Dual& a, const Dual& b) {
    Dual out(a.v * b.v);
    for (std::size_t i = 0; i < N; ++i)
        out.d[i] = a.d[i] * b.v + b.d[i] * a.v;
    return out;
}
Dual operator/(const Dual& a, const Dual& b) {
    Dual out(a.v / b.v);
    const double inverse = 1 / b.v;
    // The quotient rule written with the finished quotient: (a' - (a/b)·b') / b.
    for (std::size_t i = 0; i < N; ++i)
        out.d[i] = (a.d[i] - out.v * b.d[i]) * inverse;
    return out;
}
Dual operator+(const Dual& a, double b) {
    Dual out = a;
    out.v += b;
    return out;
}
Dual operator+(double a, const Dual& b) {
    return b + a;
}
Dual operator-(const Dual& a, double b) {
    return a + -b;
}
Dual operator-(double a, const Dual& b) {
    return Scaled(b, a - b.v, -1);
}
Dual operator*(const Dual& a, double b) {
    return Scaled(a, a.v * b, b);
}
Dual operator/(const Dual& a, double b) {
    return Scaled(a, a.v / b, 1 / b);
}

Dual exp(const Dual& x) {
    const double e = std::exp(x.v);
    return Scaled(x, e, e);
}
Dual log(const Dual& x) {
    return Scaled(x, std::log(x.v), 1 / x.v);
}
// Gives slopes by base and exponent alike, but needs a base above zero because it takes the
// logarithm.
Dual pow(const Dual& base, const Dual& exponent) {
    return exp(exponent * log(base));
}

// Sums the log-loss and squared error of every predicted review with weights of type T.
template <typename T>
struct Totals {
    T logLoss = T(0);
    double squared = 0;
    std::size_t predicted = 0;
};

template <typename T>
Totals<T> Run(const std::array<T, N>& weights, const std::vector<CardHistory>& cards) {
    const Model<T> model(weights);
    Totals<T> totals;
    for (const CardHistory& card : cards) {
        if (card.empty()) continue;
        // The first review has nothing before it to predict from, so it only sets the memory.
        // Ratings must be 1 to 4, as the model indexes weights with them.
        MemoryOf<T> memory = model.Initial(static_cast<int>(card.front().rating));
        for (std::size_t k = 1; k < card.size(); ++k) {
            const ReviewRecord& review = card[k];
            const int grade = static_cast<int>(review.rating);
            if (review.elapsedDays > 0) {
                using std::log;
                T p = model.Retrievability(review.elapsedDays, memory.stability);
                // Keeps both logarithms finite: one review costs at most -log(0.0001), about 9.21.
                p = Clamp(p, 1e-4, 1 - 1e-4);
                const bool recalled = grade > 1;
                totals.logLoss = totals.logLoss - (recalled ? log(p) : log(1.0 - p));
                const double error = (recalled ? 1.0 : 0.0) - ValueOf(p);
                totals.squared += error * error;
                ++totals.predicted;
            }
            // Comes after the prediction, which must not know this grade. Same-day reviews are not
            // scored but still change the memory.
            memory = model.Next(memory, review.elapsedDays, grade);
        }
    }
    return totals;
}

}  // namespace
}  // namespace fsrs

FsrsFit::Score FsrsFit::Evaluate(const Fsrs::Weights& weights, const std::vector<CardHistory>& cards) {
    const auto totals = fsrs::Run<double>(weights, cards);
    // Avoids dividing by zero; the zero count tells the caller that the score means nothing.
    if (totals.predicted == 0) return {};
    const double n = static_cast<double>(totals.predicted);
    return {totals.logLoss / n, std::sqrt(totals.squared / n), totals.predicted};
}

Fsrs::Weights FsrsFit::Fit(const std::vector<CardHistory>& cards, int steps,
                           const std::atomic<bool>* cancel) {
    using fsrs::Dual;
    Fsrs::Weights w = Fsrs::DefaultWeights;
    // Adam with the rate the published optimiser uses.
    constexpr double Rate = 0.04, Beta1 = 0.9, Beta2 = 0.999, Epsilon = 1e-8;
    std::array<double, fsrs::N> m{}, v{};
    for (int step = 1; step <= steps; ++step) {
        // Checked once a pass, so cancelling takes effect after the pass under way.
        if (cancel && cancel->load()) break;
        std::array<Dual, fsrs::N> weights;
        for (std::size_t i = 0; i < fsrs::N; ++i)
            weights[i] = Dual::Variable(w[i], i);
        const auto totals = fsrs::Run<Dual>(weights, cards);
        if (totals.predicted == 0) return Fsrs::DefaultWeights;
        const double n = static_cast<double>(totals.predicted);
        for (std::size_t i = 0; i < fsrs::N; ++i) {
            const double g = totals.logLoss.d[i] / n;
            // A NaN or infinity would stay in the running averages for good, so this weight sits
            // the pass out.
            if (!std::isfinite(g)) continue;
            m[i] = Beta1 * m[i] + (1 - Beta1) * g;
            v[i] = Beta2 * v[i] + (1 - Beta2) * g * g;
            // Undoes the pull of the zero start. At step 1, m is 0.1·g and is divided by 0.1,
            // giving g; vHat likewise gives g², so the first move is about 0.04 whatever the
            // gradient's size.
            const double mHat = m[i] / (1 - std::pow(Beta1, step));
            const double vHat = v[i] / (1 - std::pow(Beta2, step));
            w[i] = std::clamp(w[i] - Rate * mHat / (std::sqrt(vHat) + Epsilon), Bounds[i].first,
                              Bounds[i].second);
        }
    }
    return w;
}

std::optional<Fsrs::Weights> FsrsFit::FitIfBetter(const std::vector<CardHistory>& cards, int steps,
                                                  const std::atomic<bool>* cancel) {
    // Five-fold: every card is predicted once by weights fitted without it.
    constexpr std::size_t Folds = 5;
    double fitted = 0, defaults = 0;
    for (std::size_t fold = 0; fold < Folds; ++fold) {
        std::vector<CardHistory> train, check;
        // Splits by whole cards, so no history is in both parts: with five folds, card 7 is
        // checked in fold 2 and trained on in the others.
        for (std::size_t i = 0; i < cards.size(); ++i)
            (i % Folds == fold ? check : train).push_back(cards[i]);
        const Score trial = Evaluate(Fit(train, steps, cancel), check);
        // Turns the mean back into a sum, so that folds weigh by their predicted reviews and an
        // empty fold adds nothing.
        fitted += trial.logLoss * static_cast<double>(trial.predicted);
        defaults += Evaluate(Fsrs::DefaultWeights, check).logLoss * static_cast<double>(trial.predicted);
    }
    // A tie keeps the defaults, including 0 against 0 when no review could be predicted. After a
    // cancel the result rests on unfinished fits, so the caller has to check its flag.
    if (fitted >= defaults) return std::nullopt;
    return Fit(cards, steps, cancel);
}

// Counts first and same-day reviews too, so it can exceed the number predicted.
std::size_t FsrsFit::CountReviews(const std::vector<CardHistory>& cards) {
    std::size_t n = 0;
    for (const CardHistory& card : cards)
        n += card.size();
    return n;
}

}  // namespace velunora::server
