// Gives memory the process has freed back to the system after a burst of work (a character loaded,
// screens built, a sign-in, pixels released once on the GPU): the C library keeps freed heap pages for
// reuse, so the resident size would otherwise stay at the burst's high-water mark. It looks at most once
// a second and only after frames were drawn, so an idle app does no work here, and trims only when at
// least a quarter mebibyte more lies free than after the last trim. Desktop host (glibc); main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

class MemoryTrim {
  public:
    // The allocator's bytes held free, and the call that hands free pages back (glibc's by default).
    struct Allocator {
        std::function<std::size_t()> FreeBytes;
        std::function<void()> Trim;
    };
    MemoryTrim();
    explicit MemoryTrim(Allocator allocator);

    // Called once per frame; framesDrawn counts the frames drawn so far. True when it trimmed.
    bool AfterFrame(std::uint64_t framesDrawn, std::chrono::steady_clock::time_point now);

  private:
    Allocator allocator;
    std::uint64_t framesAtLastLook = 0;
    std::chrono::steady_clock::time_point lastLook{};
    std::size_t freeAfterTrim = 0;  // bytes held free right after the last trim
};

}  // namespace engine
