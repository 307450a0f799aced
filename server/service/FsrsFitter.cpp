/*
 * Decides when a learner's weights need fitting, runs the fits on one background thread and turns
 * stored weights back into a scheduler. ReviewAdded queues learners; Work takes them off one by
 * one and has FitNow read the log, fit and store. The mutex guards the queue, its set of waiting
 * learners, the running flag and the start of the worker, while stopping is atomic because a fit
 * polls it without the lock.
 */
#include "server/service/FsrsFitter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "server/service/Store.h"

namespace velunora::server {
namespace {

// A refit once the log has grown by this share since the last fit.
constexpr double RefitGrowth = 0.25;

std::string Encode(const Fsrs::Weights& w) {
    std::string out;
    char number[32];
    for (const double x : w) {
        // Seventeen significant digits bring back exactly the same double when read again.
        std::snprintf(number, sizeof number, "%.17g", x);
        out += (out.empty() ? "" : " ") + std::string(number);
    }
    return out;
}

// Stored weights, or nothing when the text is not 21 numbers each inside its bounds.
std::optional<Fsrs::Weights> Decode(const std::string& text) {
    std::istringstream in(text);
    Fsrs::Weights w{};
    for (std::size_t i = 0; i < w.size(); ++i) {
        // Phrased as a negated range test so that a NaN would be refused as well.
        if (!(in >> w[i]) || !(w[i] >= FsrsFit::Bounds[i].first && w[i] <= FsrsFit::Bounds[i].second))
            return std::nullopt;
    }
    std::string rest;
    if (in >> rest) return std::nullopt;
    return w;
}

}  // namespace

FsrsFitter::FsrsFitter(Store& store, Clock clock, int steps)
    : store(store), clock(std::move(clock)), steps(steps) {}

FsrsFitter::~FsrsFitter() {
    {
        // Setting the flag under the lock keeps Work from missing the wake-up between testing its
        // condition and falling asleep.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

Fsrs FsrsFitter::SchedulerFor(StoreTx& tx, std::int64_t learner) {
    auto stored = tx.Weights(learner);
    if (!stored) return Fsrs();
    if (const auto weights = Decode(stored->Weights)) return Fsrs(*weights);
    return Fsrs();
}

std::vector<CardHistory> FsrsFitter::ReviewLog(StoreTx& tx, std::int64_t learner) {
    std::vector<CardHistory> cards;
    std::int64_t card = -1;
    for (const ReviewRow& review : tx.ReviewLog(learner)) {
        if (review.Rating < 1 || review.Rating > 4) continue;
        // A new history starts at each change of word, so the rows of one word must arrive
        // together, oldest first.
        if (review.Word != card) {
            card = review.Word;
            cards.emplace_back();
        }
        // A negative gap is treated as a same-day review.
        cards.back().push_back({std::max(0, review.ElapsedDays), static_cast<Rating>(review.Rating)});
    }
    return cards;
}

void FsrsFitter::ReviewAdded(std::int64_t learner) {
    const auto [length, fitted] = store.Read([&](StoreTx& tx) {
        auto weights = tx.Weights(learner);
        return std::pair{tx.ReviewCount(learner), weights ? weights->Reviews : 0};
    });
    if (length < static_cast<std::int64_t>(FsrsFit::MinimumReviews)) return;
    // After a fit on 2000 reviews, the next one waits for 2500. A count of zero means no earlier
    // fit.
    if (fitted > 0 && static_cast<double>(length) < static_cast<double>(fitted) * (1 + RefitGrowth)) return;
    {
        std::lock_guard lock(mutex);
        // A learner already waiting is not queued twice. Work removes the entry before fitting, so
        // a review arriving during the fit can queue them again.
        if (!queued.insert(learner).second) return;
        queue.push_back(learner);
        // The worker starts with the first fit: most servers' learners never reach the threshold.
        if (!worker.joinable()) worker = std::thread([this] { Work(); });
    }
    wake.notify_one();
}

bool FsrsFitter::FitNow(std::int64_t learner) {
    const std::vector<CardHistory> log = store.Read([&](StoreTx& tx) { return ReviewLog(tx, learner); });
    const std::size_t reviews = FsrsFit::CountReviews(log);
    if (reviews < FsrsFit::MinimumReviews) return false;
    // When the fit does not beat the defaults on the learner's own reviews, the defaults are stored, so
    // that the next try waits for the log to grow.
    const Fsrs::Weights weights = FsrsFit::FitIfBetter(log, steps, &stopping).value_or(Fsrs::DefaultWeights);
    // A cancelled fit returns unfinished weights, which must not be stored.
    if (stopping) return false;
    const std::int64_t now = clock();
    store.Write([&](StoreTx& tx) {
        // The review count saved here is what ReviewAdded measures growth against.
        tx.SaveWeights(learner, {Encode(weights), static_cast<std::int64_t>(reviews), now});
    });
    return true;
}

void FsrsFitter::WaitIdle() {
    std::unique_lock lock(mutex);
    // The queue is already empty while the last fit runs, hence the second condition.
    idle.wait(lock, [this] { return queue.empty() && !running; });
}

void FsrsFitter::Work() {
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        const std::int64_t learner = queue.front();
        queue.pop_front();
        queued.erase(learner);
        // Set before unlocking, so WaitIdle cannot find an empty queue and no fit between the two
        // steps.
        running = true;
        // The fit runs unlocked so that ReviewAdded can go on queuing meanwhile.
        lock.unlock();
        try {
            // An exception leaving the thread would end the whole process, so a failed fit is
            // logged and the loop goes on.
            FitNow(learner);
        } catch (const std::exception& error) {
            engine::Log::Warning(std::string("fsrs fit: learner ") + std::to_string(learner) + ": " +
                                 error.what());
        }
        lock.lock();
        running = false;
        if (queue.empty()) idle.notify_all();
    }
}

}  // namespace velunora::server
