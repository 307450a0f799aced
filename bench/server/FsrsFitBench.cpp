// Per-learner FSRS fitting on simulated learners whose memory follows weights other than the defaults:
// for logs of growing size, the held-out log-loss and RMSE of the fitted weights against the defaults'
// (where the fit starts to win sets FsrsFit::MinimumReviews), and how long a fit of 1,000 and 10,000
// reviews takes. The scheduler that picks the review days uses the defaults, as the server does until
// it has fitted a learner.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "server/service/FsrsFit.h"
#include "tests/support/SimulatedReviews.h"

namespace {

using namespace velunora::server;
using velunora::testing::SimulatedLog;
using velunora::testing::SimulatedMemory;

}  // namespace

int main() {
    std::mt19937 random(7);
    constexpr int Learners = 16;
    constexpr std::size_t HeldOut = 3000;
    std::vector<Fsrs::Weights> learners;
    for (int i = 0; i < Learners; ++i)
        learners.push_back(SimulatedMemory(random, 0.5));

    std::printf(
        "reviews  log-loss default  fitted  checked   RMSE default  fitted  checked   improved (of %d)\n",
        Learners);
    for (const std::size_t size : {200, 400, 800, 1200, 1600, 2400, 3200, 6400}) {
        double lossDefault = 0, lossFitted = 0, lossChecked = 0, rmseDefault = 0, rmseFitted = 0,
               rmseChecked = 0;
        int improved = 0;
        for (const Fsrs::Weights& learner : learners) {
            const auto train = SimulatedLog(learner, size, random);
            const auto test = SimulatedLog(learner, HeldOut, random);
            const Fsrs::Weights fitted = FsrsFit::Fit(train);
            for (std::size_t i = 0; i < fitted.size(); ++i) {
                if (fitted[i] < FsrsFit::Bounds[i].first || fitted[i] > FsrsFit::Bounds[i].second)
                    std::printf("  weight %zu out of its bounds: %g\n", i, fitted[i]);
            }
            const auto before = FsrsFit::Evaluate(Fsrs::DefaultWeights, test);
            const auto after = FsrsFit::Evaluate(fitted, test);
            // What the server does: the fit only when it beats the defaults on the learner's own log.
            const auto checked =
                FsrsFit::Evaluate(FsrsFit::FitIfBetter(train).value_or(Fsrs::DefaultWeights), test);
            lossChecked += checked.logLoss / Learners;
            rmseChecked += checked.rmse / Learners;
            lossDefault += before.logLoss / Learners;
            lossFitted += after.logLoss / Learners;
            rmseDefault += before.rmse / Learners;
            rmseFitted += after.rmse / Learners;
            if (after.logLoss < before.logLoss) ++improved;
        }
        std::printf("%7zu  %16.4f  %6.4f  %7.4f   %12.4f  %6.4f  %7.4f   %d\n", size, lossDefault, lossFitted,
                    lossChecked, rmseDefault, rmseFitted, rmseChecked, improved);
    }

    for (const std::size_t size : {1000, 10000}) {
        const auto log = SimulatedLog(learners[0], size, random);
        const auto start = std::chrono::steady_clock::now();
        const Fsrs::Weights fitted = FsrsFit::Fit(log);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto checkedStart = std::chrono::steady_clock::now();
        FsrsFit::FitIfBetter(log);
        const double checkedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - checkedStart).count();
        std::printf(
            "fit of %zu reviews (%d steps): %.2f s (w20 %.3f); checked fit (five folds and the final): %.2f s\n",
            FsrsFit::CountReviews(log), FsrsFit::DefaultSteps, seconds, fitted[20], checkedSeconds);
    }
    return 0;
}
