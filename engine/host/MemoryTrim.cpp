#include "engine/host/MemoryTrim.h"

#include <malloc.h>

namespace engine {

namespace {

constexpr std::chrono::seconds LookInterval{1};
// Less is not worth a walk over the heap. What a trim returns stays counted as free (the allocator
// keeps the chunks), so growth is measured from the count after the last trim.
constexpr std::size_t WorthTrimming = std::size_t(256) << 10;

}  // namespace

MemoryTrim::MemoryTrim()
    : MemoryTrim(Allocator{[] { return ::mallinfo2().fordblks; }, [] { ::malloc_trim(0); }}) {}

MemoryTrim::MemoryTrim(Allocator a) : allocator(std::move(a)) {}

bool MemoryTrim::AfterFrame(std::uint64_t framesDrawn, std::chrono::steady_clock::time_point now) {
    if (framesDrawn == framesAtLastLook || now - lastLook < LookInterval) return false;
    framesAtLastLook = framesDrawn;
    lastLook = now;
    const std::size_t free = allocator.FreeBytes();
    if (free < freeAfterTrim + WorthTrimming) {
        // Freed memory taken again lowers the mark, so that the next burst is measured from there.
        if (free < freeAfterTrim) freeAfterTrim = free;
        return false;
    }
    allocator.Trim();
    freeAfterTrim = allocator.FreeBytes();
    return true;
}

}  // namespace engine
