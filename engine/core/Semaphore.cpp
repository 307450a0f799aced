#include "engine/core/Semaphore.h"

#include <algorithm>

#include "engine/core/Scheduler.h"

namespace engine {

// Suspends until Grant hands this waiter a unit or Withdraw takes it out of the queue.
struct Semaphore::Turn {
    Semaphore* semaphore;
    std::uint64_t ticket;
    CancellationToken ct;
    bool granted = false;
    CancellationRegistration cancelWake;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        semaphore->queue.push_back({ticket, h, &granted});
        // Cancel() may run on any thread: the withdrawal happens on the main thread.
        cancelWake =
            ct.Register([s = semaphore, t = ticket] { Scheduler::Main().Post([s, t] { s->Withdraw(t); }); });
    }
    void await_resume() noexcept { cancelWake.Reset(); }
};

Task<void> Semaphore::WaitAsync(CancellationToken ct) {
    ct.ThrowIfCancellationRequested();
    if (count > 0 && queue.empty()) {
        --count;
        co_return;
    }
    Turn turn{this, nextTicket++, ct};
    co_await turn;
    if (!turn.granted) throw OperationCanceled();
}

void Semaphore::Release() {
    ++count;
    Grant();
}

void Semaphore::Grant() {
    while (count > 0 && !queue.empty()) {
        Waiter next = queue.front();
        queue.pop_front();
        --count;
        *next.granted = true;
        // Not from inside Release: the releasing task finishes its own step first.
        Scheduler::Main().Post([h = next.handle] { h.resume(); });
    }
}

void Semaphore::Withdraw(std::uint64_t ticket) {
    auto it =
        std::find_if(queue.begin(), queue.end(), [ticket](const Waiter& w) { return w.ticket == ticket; });
    if (it == queue.end()) return;  // already granted
    std::coroutine_handle<> h = it->handle;
    queue.erase(it);
    h.resume();
    // A unit nobody took while this one waited in front may now go to the next.
    Grant();
}

}  // namespace engine
