#include "engine/core/Semaphore.h"

#include <algorithm>

#include "engine/core/Scheduler.h"

namespace engine {

Task<void> Semaphore::WaitAsync(CancellationToken ct) {
    ct.ThrowIfCancellationRequested();
    if (count > 0 && queue.empty()) {
        --count;
        co_return;
    }
    const std::uint64_t ticket = nextTicket++;
    queue.push_back(ticket);
    for (;;) {
        co_await NextFrame();
        if (ct.IsCancellationRequested()) {
            queue.erase(std::find(queue.begin(), queue.end(), ticket));
            throw OperationCanceled();
        }
        if (count > 0 && queue.front() == ticket) {
            queue.pop_front();
            --count;
            co_return;
        }
    }
}

void Semaphore::Release() {
    ++count;
}

}  // namespace engine
