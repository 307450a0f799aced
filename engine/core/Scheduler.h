// The main-thread scheduler. A turn runs the work posted from other threads, then the pumps (the HTTP
// transfer loop), then the timers that are due; a frame is a turn plus every task that waited for this
// frame. Between frames the host may sleep in WaitForWork, which any thread ends with Post or Wake, and
// run a turn as soon as something arrived, so a task whose data is there goes on without waiting for the
// next frame. Only the main thread calls RunFrame, RunTurn and WaitForWork; Post and Wake may be called
// from any thread.
#pragma once

#include <poll.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class Scheduler {
  public:
    using HookId = std::uint64_t;
    using TimerId = std::uint64_t;
    // Blocks until one of fds is ready or timeoutMs passes; true when woken before the time-out.
    using Poller = std::function<bool(std::span<pollfd> fds, int timeoutMs)>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The process's one main-thread scheduler.
    static Scheduler& Main();

    // One frame: a turn, then the tasks that waited for the next frame (main thread).
    void RunFrame();
    // Posted work, pumps and due timers, without the next-frame waiters (main thread).
    void RunTurn();
    // Queues fn to run on the main thread in the next turn and wakes a waiting loop (any thread).
    void Post(std::function<void()> fn);
    // Ends a WaitForWork in progress, or the next one at once (any thread, async-signal safe).
    void Wake();
    // Resumes the coroutine in the next frame (main thread).
    void ResumeNextFrame(std::coroutine_handle<> handle);
    // Resumes the coroutine in the first turn at or after `realtime` (seconds on the real-time clock).
    TimerId ResumeAt(double realtime, std::coroutine_handle<> handle);
    // Makes a pending timer due now; does nothing when it already fired (main thread).
    void ExpireTimer(TimerId id);
    // fn runs in every turn until removed (main thread). A pump does not ask for frames of its own.
    HookId AddFrameHook(std::function<void()> fn);
    void RemoveFrameHook(HookId id);

    // Whether some task waits for the next frame: the loop must then keep its frame rate.
    bool HasNextFrameWaiters() const { return !nextFrame.empty(); }
    // The real-time second at which the earliest timer is due; none while no timer waits.
    std::optional<double> NextTimerDue() const;

    // Blocks until posted work or a wake arrives, one of extraFds is readable, the poller reports
    // activity, or the time-out passes. True when something arrived before the time-out.
    bool WaitForWork(double timeoutSeconds, std::span<const int> extraFds = {});
    // The blocking wait WaitForWork uses (poll(2) by default): the HTTP transfer loop waits on its
    // sockets in the same call.
    void SetPoller(Poller poller);
    // Pumps frames (advancing the frame clock by real elapsed time) until done() is true (main thread).
    // For tools and tests that run without a host.
    void RunUntil(const std::function<bool()>& done);

  private:
    void RunPosted();
    void RunHooks();
    void RunDueTimers();

    int wakeFd = -1;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::coroutine_handle<>> nextFrame;
    struct Timer {
        TimerId id;
        double due;
        std::coroutine_handle<> handle;
    };
    std::vector<Timer> timers;
    TimerId nextTimerId = 1;
    struct Hook {
        HookId id;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks;
    HookId nextHookId = 1;
    Poller poller;
    std::vector<pollfd> pollSet;
};

// Awaitable: resumes the awaiting task in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { Scheduler::Main().ResumeNextFrame(h); }
    void await_resume() const noexcept {}
};

// Waits `seconds` on the real-time clock without asking for frames: the task resumes in the first turn
// once the time is up. Fails with OperationCanceled when ct is cancelled first (noticed at once).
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
