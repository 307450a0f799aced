// Cooperative cancellation: a CancellationSource cancels, its CancellationTokens observe. Tokens are cheap
// to copy and safe to read from any thread; callbacks run on the thread that calls Cancel().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

namespace detail {
struct CancellationState;
}

// Keeps a callback registered until it is destroyed or Reset().
class CancellationRegistration {
  public:
    CancellationRegistration() = default;
    ~CancellationRegistration() { Reset(); }
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    void Reset();

  private:
    friend class CancellationToken;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id)
        : state(std::move(state)), id(id) {}

    std::shared_ptr<detail::CancellationState> state;
    std::uint64_t id = 0;
};

class CancellationToken {
  public:
    // A token that is never cancelled.
    CancellationToken() = default;
    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const;
    bool CanBeCanceled() const { return state != nullptr; }
    // Throws OperationCanceled when cancellation was requested.
    void ThrowIfCancellationRequested() const;
    // Runs fn once when cancellation is requested (at once, on this thread, if it already was).
    [[nodiscard]] CancellationRegistration Register(std::function<void()> fn) const;

  private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state(std::move(state)) {}

    std::shared_ptr<detail::CancellationState> state;
};

class CancellationSource {
  public:
    CancellationSource();

    CancellationToken Token() const { return CancellationToken(state); }
    bool IsCancellationRequested() const;
    // Requests cancellation and runs the registered callbacks; later calls do nothing.
    void Cancel();

  private:
    std::shared_ptr<detail::CancellationState> state;
};

}  // namespace engine
