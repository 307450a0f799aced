// The trim after bursts of work, on a scripted allocator: an app that draws nothing never looks at the
// heap, a busy one looks at most once a second, and only a quarter mebibyte more freed is worth a trim.
// (What a trim returns on the real allocator is measured by bench/host.)
#include "engine/host/MemoryTrim.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using namespace std::chrono_literals;

TEST(MemoryTrim, LooksOnlyAfterDrawnFramesAtMostOnceASecondAndTrimsWhatIsWorthIt) {
    constexpr std::size_t KiB = 1024;
    std::size_t freeBytes = 0;
    int looks = 0, trims = 0;
    MemoryTrim trim({[&] {
                         ++looks;
                         return freeBytes;
                     },
                     [&] { ++trims; }});
    const auto t0 = std::chrono::steady_clock::now();

    struct Step {
        const char* what;
        std::uint64_t framesDrawn;
        std::chrono::milliseconds at;
        std::size_t free;
        bool looks, trims;
    };
    const Step steps[] = {
        {"nothing drawn: an idle app does no work here", 0, 10s, 4096 * KiB, false, false},
        {"frames drawn, much freed", 5, 10s, 4096 * KiB, true, true},
        {"within a second of the last look", 9, 10s + 500ms, 8192 * KiB, false, false},
        {"frames drawn since the last look", 9, 20s, 8192 * KiB, true, true},
        {"nothing drawn since the last look", 9, 30s, 16384 * KiB, false, false},
        {"less than a quarter mebibyte more", 10, 31s, 8192 * KiB + 255 * KiB, true, false},
        {"taken again: the mark goes down", 11, 32s, 1024 * KiB, true, false},
        {"a burst measured from the lower mark", 12, 33s, 1024 * KiB + 256 * KiB, true, true},
    };
    for (const Step& s : steps) {
        freeBytes = s.free;
        const int looksBefore = looks, trimsBefore = trims;
        EXPECT_EQ(trim.AfterFrame(s.framesDrawn, t0 + s.at), s.trims) << s.what;
        EXPECT_EQ(looks > looksBefore, s.looks) << s.what;
        EXPECT_EQ(trims - trimsBefore, s.trims ? 1 : 0) << s.what;
    }
}

}  // namespace
}  // namespace engine
