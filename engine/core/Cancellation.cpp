/*
 * A source, its tokens and their registrations share one heap state, so each may outlive the
 * others. Register files a callback under an id, Reset erases it by that id, and Cancel sets the
 * flag and takes the remaining callbacks. The state's mutex guards all of this but is released
 * before callbacks run.
 */
#include "engine/core/Cancellation.h"

#include <map>
#include <mutex>
#include <vector>

#include "engine/core/Errors.h"

namespace engine {
namespace detail {

struct CancellationState {
    std::mutex mutex;
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

}  // namespace detail

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state(std::move(other.state)), id(other.id) {
    other.id = 0;
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Unregisters the callback held so far before taking over the other one.
        Reset();
        state = std::move(other.state);
        id = other.id;
        other.id = 0;
    }
    return *this;
}

void CancellationRegistration::Reset() {
    if (state) {
        std::lock_guard lock(state->mutex);
        // Erases nothing once Cancel has taken the callbacks; Reset does not wait for one that is
        // running.
        state->callbacks.erase(id);
    }
    state.reset();
    id = 0;
}

bool CancellationToken::IsCancellationRequested() const {
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return state->cancelled;
}

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceled();
}

CancellationRegistration CancellationToken::Register(std::function<void()> fn) const {
    // A default token has no state, so fn is dropped without running.
    if (!state) return {};
    {
        std::lock_guard lock(state->mutex);
        // Checking and inserting under one lock means a concurrent Cancel either finds the
        // callback or has already set the flag seen here.
        if (!state->cancelled) {
            auto id = state->nextId++;
            state->callbacks.emplace(id, std::move(fn));
            return CancellationRegistration(state, id);
        }
    }
    fn();
    return {};
}

CancellationSource::CancellationSource() : state(std::make_shared<detail::CancellationState>()) {}

bool CancellationSource::IsCancellationRequested() const {
    return Token().IsCancellationRequested();
}

void CancellationSource::Cancel() {
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
        state->cancelled = true;
        // Ids ascend, so callbacks run in registration order.
        for (auto& [id, fn] : state->callbacks)
            toRun.push_back(std::move(fn));
        state->callbacks.clear();
    }
    // Outside the lock: a callback may register, cancel another source or drop its registration.
    for (auto& fn : toRun)
        fn();
}

}  // namespace engine
