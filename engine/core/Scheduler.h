// The main-thread scheduler: once per frame it runs work posted from other threads, then the per-frame
// hooks (HTTP polling), then every task that waited for this frame. Only the main thread calls RunFrame;
// Post may be called from any thread.
#pragma once

#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class Scheduler {
  public:
    using HookId = std::uint64_t;

    // The process's one main-thread scheduler.
    static Scheduler& Main();

    // Runs one frame's worth of work (main thread).
    void RunFrame();
    // Queues fn to run on the main thread at the start of the next frame (any thread).
    void Post(std::function<void()> fn);
    // Resumes the coroutine in the next frame (main thread).
    void ResumeNextFrame(std::coroutine_handle<> handle);
    // fn runs every frame until removed (main thread).
    HookId AddFrameHook(std::function<void()> fn);
    void RemoveFrameHook(HookId id);

    // Blocks until posted work arrives or the timeout passes; lets a headless loop sleep between frames.
    void WaitForWork(double timeoutSeconds);
    // Pumps frames (advancing the frame clock by real elapsed time) until done() is true (main thread).
    // For tools and tests that run without a host.
    void RunUntil(const std::function<bool()>& done);

  private:
    std::mutex postedMutex;
    std::condition_variable postedSignal;
    std::vector<std::function<void()>> posted;
    std::vector<std::coroutine_handle<>> nextFrame;
    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks;
    HookId nextHookId = 1;
};

// Awaitable: resumes the awaiting task in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { Scheduler::Main().ResumeNextFrame(h); }
    void await_resume() const noexcept {}
};

// Waits `seconds` on the real-time clock, checking once per frame. Fails with OperationCanceled when ct
// is cancelled first.
Task<void> Delay(double seconds, CancellationToken ct = {});

// Runs the task to its end by pumping the main scheduler, then returns its result (tools and tests).
template <typename T>
decltype(auto) RunSync(Task<T>& task) {
    Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    return task.Result();
}
template <typename T>
T RunSync(Task<T>&& task) {
    Scheduler::Main().RunUntil([&] { return task.IsDone(); });
    return task.Result();
}

}  // namespace engine
