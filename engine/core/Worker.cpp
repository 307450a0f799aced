#include "engine/core/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::detail {
namespace {

// A pool that grows when every thread is busy (a capture may block one for half a minute while a
// synthesis needs another) and joins its threads at exit.
class WorkerPool {
  public:
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        signal.notify_all();
        for (auto& t : threads)
            t.join();
    }

    void Start(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            if (idle == 0) threads.emplace_back([this] { Loop(); });
        }
        signal.notify_one();
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            signal.wait(lock, [this] { return stopping || !jobs.empty(); });
            --idle;
            if (jobs.empty()) return;  // stopping
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable signal;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    bool stopping = false;
};

WorkerPool& Pool() {
    static WorkerPool pool;
    return pool;
}

}  // namespace

void StartOnWorker(std::function<void()> job) {
    Pool().Start(std::move(job));
}

}  // namespace engine::detail
