// Helpers for tests that load servers from many threads at once: a thread-safe list of what went wrong,
// and ways to run many tasks together.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velunora::testing {

class Failures {
  public:
    void Expect(bool ok, const std::string& what) {
        if (ok) return;
        std::lock_guard lock(mutex);
        list.push_back(what);
    }
    std::vector<std::string> List() {
        std::lock_guard lock(mutex);
        return list;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> list;
};

// Runs every task on a thread of its own, all at once, and waits for them.
inline void AllAtOnce(std::vector<std::function<void()>> tasks) {
    std::vector<std::thread> threads;
    for (auto& task : tasks)
        threads.emplace_back(std::move(task));
    for (auto& thread : threads)
        thread.join();
}

// Runs the tasks on `workers` threads, each taking the next task when it is done, and waits for them.
inline void OnWorkers(int workers, const std::vector<std::function<void()>>& tasks) {
    std::atomic<std::size_t> next{0};
    std::vector<std::function<void()>> loops(static_cast<std::size_t>(workers), [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++)
            tasks[i]();
    });
    AllAtOnce(std::move(loops));
}

}  // namespace velunora::testing
