// A main-thread counting semaphore for tasks: waiters are served first come, first served, and a waiter
// goes on in the scheduler turn after the unit it waits for was released (no polling: a loop with
// nothing else to do sleeps meanwhile).
#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class Semaphore {
  public:
    explicit Semaphore(int initialCount) : count(initialCount) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one unit, waiting while none is free. Fails with OperationCanceled when ct is cancelled
    // before a unit was taken. The semaphore must outlive its waiters.
    Task<void> WaitAsync(CancellationToken ct = {});
    // Returns one unit; the first waiter takes it in the next scheduler turn.
    void Release();
    int CurrentCount() const { return count; }

  private:
    struct Waiter {
        std::uint64_t ticket;
        std::coroutine_handle<> handle;
        bool* granted;
    };
    struct Turn;
    // Hands free units to the waiters at the front of the queue.
    void Grant();
    // Ends the wait of ticket without a unit, if it still waits.
    void Withdraw(std::uint64_t ticket);

    int count;
    std::deque<Waiter> queue;
    std::uint64_t nextTicket = 1;
};

}  // namespace engine
