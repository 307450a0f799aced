// RunOnWorker: runs a blocking function on a worker thread and resumes the awaiting task on the main
// thread with its result. A cancellation before the worker starts ends the task as cancelled; once the
// function has started it runs to its end and its result is delivered.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "engine/core/Cancellation.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Task.h"

namespace engine {

namespace detail {
// Runs job on a pooled worker thread (threads are created as needed and reused).
void StartOnWorker(std::function<void()> job);
}  // namespace detail

template <typename Fn>
auto RunOnWorker(Fn fn, CancellationToken ct = {}) -> Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    // NOTE: the outcome lives in this coroutine's frame and the awaiter is a named local: g++ 12
    // mishandles non-trivial temporaries inside a co_await expression.
    struct Awaiter {
        Outcome* outcome;
        Fn* fn;
        CancellationToken ct;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) {
            detail::StartOnWorker([out = outcome, job = std::move(*fn), token = ct, awaiting]() mutable {
                if (token.IsCancellationRequested()) {
                    out->error = std::make_exception_ptr(OperationCanceled());
                } else {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            job();
                        } else {
                            out->value.emplace(job());
                        }
                    } catch (...) {
                        out->error = std::current_exception();
                    }
                }
                // After this post the frame may be gone: touch nothing of it afterwards.
                Scheduler::Main().Post([awaiting] { awaiting.resume(); });
            });
        }
        void await_resume() const noexcept {}
    };

    ct.ThrowIfCancellationRequested();
    Outcome outcome;
    Awaiter awaiter{&outcome, &fn, ct};
    co_await awaiter;
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace engine
