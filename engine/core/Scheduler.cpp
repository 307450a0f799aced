#include "engine/core/Scheduler.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Time.h"

namespace engine {

Scheduler& Scheduler::Main() {
    static Scheduler scheduler;
    return scheduler;
}

void Scheduler::RunFrame() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex);
        work.swap(posted);
    }
    for (auto& fn : work)
        fn();

    // A hook may remove itself or add another while it runs: iterate over a snapshot of the ids.
    std::vector<HookId> ids;
    ids.reserve(hooks.size());
    for (auto& h : hooks)
        ids.push_back(h.id);
    for (HookId id : ids) {
        auto it = std::find_if(hooks.begin(), hooks.end(), [id](const Hook& h) { return h.id == id; });
        if (it != hooks.end()) {
            auto fn = it->fn;  // copied: the hook may remove itself
            fn();
        }
    }

    // Tasks that ask for the next frame while resuming here land in the fresh list, i.e. next frame.
    std::vector<std::coroutine_handle<>> due;
    due.swap(nextFrame);
    for (auto h : due)
        h.resume();
}

void Scheduler::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(postedMutex);
        posted.push_back(std::move(fn));
    }
    postedSignal.notify_one();
}

void Scheduler::ResumeNextFrame(std::coroutine_handle<> handle) {
    nextFrame.push_back(handle);
}

Scheduler::HookId Scheduler::AddFrameHook(std::function<void()> fn) {
    HookId id = nextHookId++;
    hooks.push_back({id, std::move(fn)});
    return id;
}

void Scheduler::RemoveFrameHook(HookId id) {
    std::erase_if(hooks, [id](const Hook& h) { return h.id == id; });
}

void Scheduler::WaitForWork(double timeoutSeconds) {
    std::unique_lock lock(postedMutex);
    postedSignal.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                          [this] { return !posted.empty(); });
}

void Scheduler::RunUntil(const std::function<bool()>& done) {
    double last = Time::Realtime();
    while (!done()) {
        double now = Time::Realtime();
        Time::AdvanceFrame(now - last);
        last = now;
        RunFrame();
        if (done()) break;
        // Without a display there is no vsync: sleep a little unless a worker posts a result sooner.
        WaitForWork(0.001);
    }
}

Task<void> Delay(double seconds, CancellationToken ct) {
    const double until = Time::Realtime() + seconds;
    ct.ThrowIfCancellationRequested();
    while (Time::Realtime() < until) {
        co_await NextFrame();
        ct.ThrowIfCancellationRequested();
    }
}

}  // namespace engine
