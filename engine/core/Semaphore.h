// A main-thread counting semaphore for tasks: waiters are served first come, first served.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class Semaphore {
  public:
    explicit Semaphore(int initialCount) : count(initialCount) {}

    // Takes one unit, waiting (checked once per frame) while none is free. Fails with OperationCanceled
    // when ct is cancelled before a unit was taken.
    Task<void> WaitAsync(CancellationToken ct = {});
    // Returns one unit.
    void Release();
    int CurrentCount() const { return count; }

  private:
    int count;
    std::deque<std::uint64_t> queue;
    std::uint64_t nextTicket = 1;
};

}  // namespace engine
