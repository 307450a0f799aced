#include "engine/core/Scheduler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "engine/core/Time.h"

namespace engine {

namespace {

bool PollFds(std::span<pollfd> fds, int timeoutMs) {
    int ready = 0;
    do {
        ready = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

Scheduler::Scheduler() : poller(PollFds) {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw std::runtime_error("scheduler: cannot create the wake-up event");
}

Scheduler::~Scheduler() {
    close(wakeFd);
}

Scheduler& Scheduler::Main() {
    static Scheduler scheduler;
    return scheduler;
}

void Scheduler::RunFrame() {
    RunTurn();
    // Tasks that ask for the next frame while resuming here land in the fresh list, i.e. next frame.
    std::vector<std::coroutine_handle<>> due;
    due.swap(nextFrame);
    for (auto h : due)
        h.resume();
}

void Scheduler::RunTurn() {
    RunPosted();
    RunHooks();
    RunDueTimers();
}

void Scheduler::RunPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex);
        work.swap(posted);
    }
    for (auto& fn : work)
        fn();
}

void Scheduler::RunHooks() {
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
}

void Scheduler::RunDueTimers() {
    if (timers.empty()) return;
    const double now = Time::Realtime();
    std::vector<std::coroutine_handle<>> due;
    std::erase_if(timers, [&](const Timer& t) {
        if (t.due > now) return false;
        due.push_back(t.handle);
        return true;
    });
    for (auto h : due)
        h.resume();
}

void Scheduler::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(postedMutex);
        posted.push_back(std::move(fn));
    }
    Wake();
}

void Scheduler::Wake() {
    const std::uint64_t one = 1;
    // A full counter already means "wake up": a failed write loses nothing.
    [[maybe_unused]] ssize_t written = write(wakeFd, &one, sizeof one);
}

void Scheduler::ResumeNextFrame(std::coroutine_handle<> handle) {
    nextFrame.push_back(handle);
}

Scheduler::TimerId Scheduler::ResumeAt(double realtime, std::coroutine_handle<> handle) {
    TimerId id = nextTimerId++;
    timers.push_back({id, realtime, handle});
    return id;
}

void Scheduler::ExpireTimer(TimerId id) {
    for (Timer& t : timers) {
        if (t.id == id) t.due = -INFINITY;
    }
}

std::optional<double> Scheduler::NextTimerDue() const {
    if (timers.empty()) return std::nullopt;
    double due = timers.front().due;
    for (const Timer& t : timers)
        due = std::min(due, t.due);
    return due;
}

Scheduler::HookId Scheduler::AddFrameHook(std::function<void()> fn) {
    HookId id = nextHookId++;
    hooks.push_back({id, std::move(fn)});
    return id;
}

void Scheduler::RemoveFrameHook(HookId id) {
    std::erase_if(hooks, [id](const Hook& h) { return h.id == id; });
}

void Scheduler::SetPoller(Poller p) {
    poller = p ? std::move(p) : Poller(PollFds);
}

bool Scheduler::WaitForWork(double timeoutSeconds, std::span<const int> extraFds) {
    {
        std::lock_guard lock(postedMutex);
        if (!posted.empty()) return true;
    }
    pollSet.clear();
    pollSet.push_back({wakeFd, POLLIN, 0});
    for (int fd : extraFds)
        pollSet.push_back({fd, POLLIN, 0});
    const int timeoutMs = int(std::ceil(std::clamp(timeoutSeconds, 0.0, 3600.0) * 1000.0));
    bool woken = poller(pollSet, timeoutMs);
    std::uint64_t count = 0;
    while (read(wakeFd, &count, sizeof count) > 0) {
    }
    return woken;
}

void Scheduler::RunUntil(const std::function<bool()>& done) {
    double last = Time::Realtime();
    while (!done()) {
        double now = Time::Realtime();
        Time::AdvanceFrame(now - last);
        last = now;
        RunFrame();
        if (done()) break;
        // Without a display there is no vsync: sleep a little unless something arrives sooner.
        WaitForWork(0.001);
    }
}

namespace {

// Resumes the awaiting task when its timer is due, or as soon as the token is cancelled.
struct TimerAwaiter {
    double due;
    CancellationToken ct;
    CancellationRegistration cancelWake;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        Scheduler::TimerId id = Scheduler::Main().ResumeAt(due, h);
        // The callback may run on any thread and after this frame is gone: it carries only the id.
        cancelWake =
            ct.Register([id] { Scheduler::Main().Post([id] { Scheduler::Main().ExpireTimer(id); }); });
    }
    void await_resume() noexcept { cancelWake.Reset(); }
};

}  // namespace

Task<void> Delay(double seconds, CancellationToken ct) {
    const double until = Time::Realtime() + seconds;
    ct.ThrowIfCancellationRequested();
    while (Time::Realtime() < until) {
        TimerAwaiter timer{until, ct, {}};
        co_await timer;
        ct.ThrowIfCancellationRequested();
    }
}

}  // namespace engine
