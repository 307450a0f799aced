// Keeps each learner's scheduler fitted to them: once their review log reaches FsrsFit::MinimumReviews,
// and again whenever it has grown by a quarter since, a worker thread fits their FSRS weights and stores
// them; until then, and whenever stored weights are unusable, the published defaults schedule them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/service/Clock.h"
#include "server/service/Fsrs.h"
#include "server/service/FsrsFit.h"

namespace velunora::server {

class Store;
class StoreTx;

class FsrsFitter {
  public:
    // steps: the gradient steps of each fit (fewer only in tests).
    FsrsFitter(Store& store, Clock clock, int steps = FsrsFit::DefaultSteps);
    // Stops the worker; a fit under way is cancelled and nothing of it is stored.
    ~FsrsFitter();
    FsrsFitter(const FsrsFitter&) = delete;
    FsrsFitter& operator=(const FsrsFitter&) = delete;

    // The scheduler for the learner: their fitted weights, or the defaults.
    static Fsrs SchedulerFor(StoreTx& tx, std::int64_t learner);
    // The learner's review log, one history a card.
    static std::vector<CardHistory> ReviewLog(StoreTx& tx, std::int64_t learner);

    // After a review: queues a fit of the learner when their log calls for one. Returns at once.
    void ReviewAdded(std::int64_t learner);
    // Fits the learner now on the calling thread and stores the weights; false when the log is too
    // short. The worker runs this for each queued learner.
    bool FitNow(std::int64_t learner);
    // Waits until no fit is queued or running.
    void WaitIdle();

  private:
    Store& store;
    Clock clock;
    int steps;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::int64_t> queue;
    std::set<std::int64_t> queued;
    bool running = false;
    std::atomic<bool> stopping{false};
    std::thread worker;  // started with the first fit

    void Work();
};

}  // namespace velunora::server
