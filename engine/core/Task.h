// Task<T>: the engine's asynchronous operation, a C++20 coroutine that runs on the main thread.
//
// - Eager: calling an async function runs it until its first suspension.
// - A task holds its result or its exception; `co_await` rethrows the exception.
// - Dropping a task that has not finished lets it run to its end (fire-and-forget). A dropped task that
//   ends in an error other than OperationCanceled logs it as a warning.
// - Move-only; each task is awaited at most once.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/core/Errors.h"

namespace engine {

template <typename T = void>
class Task;

namespace detail {

// Logs a fire-and-forget failure as a warning; cancellations stay silent.
void ReportDroppedTaskFailure(std::exception_ptr error) noexcept;

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    bool dropped = false;   // the Task object went away before the coroutine finished
    bool observed = false;  // the outcome was read (awaited or Result())

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            PromiseBase& p = self.promise();
            if (p.dropped) {
                if (p.error) ReportDroppedTaskFailure(p.error);
                self.destroy();
                return std::noop_coroutine();
            }
            if (p.continuation) return p.continuation;
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle(h) {}
    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    bool IsValid() const { return static_cast<bool>(handle); }
    bool IsDone() const { return !handle || handle.done(); }
    // True once finished with an exception.
    bool IsFaulted() const { return handle && handle.done() && handle.promise().error; }
    bool IsCanceled() const {
        if (!IsFaulted()) return false;
        try {
            std::rethrow_exception(handle.promise().error);
        } catch (const OperationCanceled&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    // The result of a finished task (rethrows its exception); InvalidOperation while it still runs.
    decltype(auto) Result() {
        if (!handle || !handle.done()) throw InvalidOperation("task has not finished");
        return TakeResult();
    }

    auto operator co_await() && noexcept { return Awaiter{this}; }
    auto operator co_await() & noexcept { return Awaiter{this}; }

  private:
    struct Awaiter {
        Task* task;
        bool await_ready() const noexcept { return task->IsDone(); }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept {
            task->handle.promise().continuation = awaiting;
        }
        decltype(auto) await_resume() { return task->TakeResult(); }
    };

    decltype(auto) TakeResult() {
        if (!handle) throw InvalidOperation("empty task");
        auto& p = handle.promise();
        p.observed = true;
        if (p.error) std::rethrow_exception(p.error);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
    }

    void Release() noexcept {
        if (!handle) return;
        auto& p = handle.promise();
        if (handle.done()) {
            if (p.error && !p.observed) detail::ReportDroppedTaskFailure(p.error);
            handle.destroy();
        } else {
            p.dropped = true;
            p.continuation = {};
        }
        handle = {};
    }

    Handle handle;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace engine
