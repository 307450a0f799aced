// Reading one "Range: bytes=..." header against a resource size.
#include "server/http/ByteRange.h"

#include <gtest/gtest.h>

namespace velunora::server::http {
namespace {

// One header read against a resource of size bytes. first and length count only for Partial; in
// other rows the zeros are fillers.
struct RangeCase {
    const char* header;
    std::uint64_t size;
    ByteRange::Kind kind;
    std::uint64_t first;
    std::uint64_t length;
};

TEST(ByteRange, Table) {
    using K = ByteRange::Kind;
    // Both ends are inclusive, so 10-19 has 19 - 10 + 1 = 10 bytes. A leading minus counts from
    // the end: -10 of 100 starts at 90, and -500 is cut to the whole size but stays Partial. An
    // empty resource has no byte 0, so even 0- cannot be met. The twenty nines of the last row
    // exceed 64 bits (about 1.8e19) and count as not understood, not as past the end.
    const RangeCase cases[] = {
        {"", 100, K::Whole, 0, 0},
        {"bytes=0-", 100, K::Partial, 0, 100},
        {"bytes=10-", 100, K::Partial, 10, 90},
        {"bytes=10-19", 100, K::Partial, 10, 10},
        {"bytes=99-99", 100, K::Partial, 99, 1},
        {"bytes=90-500", 100, K::Partial, 90, 10},  // the end is clamped to the size
        {"bytes=-10", 100, K::Partial, 90, 10},
        {"bytes=-500", 100, K::Partial, 0, 100},
        {"BYTES = 5-6", 100, K::Whole, 0, 0},  // no blanks inside the unit
        {"Bytes=5-6", 100, K::Partial, 5, 2},
        {"bytes= 5 - 6 ", 100, K::Partial, 5, 2},
        {"bytes=100-", 100, K::Unsatisfiable, 0, 0},
        {"bytes=150-200", 100, K::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, K::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, K::Unsatisfiable, 0, 0},
        {"bytes=-5", 0, K::Unsatisfiable, 0, 0},
        // Not understood or several ranges: ignored, the whole resource goes out.
        {"bytes=20-10", 100, K::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, K::Whole, 0, 0},
        {"bytes=a-b", 100, K::Whole, 0, 0},
        {"bytes=-", 100, K::Whole, 0, 0},
        {"bytes=5", 100, K::Whole, 0, 0},
        {"items=0-5", 100, K::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, K::Whole, 0, 0},
    };
    for (const RangeCase& c : cases) {
        ByteRange r = ByteRange::Parse(c.header, c.size);
        EXPECT_EQ(r.Type, c.kind) << c.header << " of " << c.size;
        if (c.kind == K::Partial) {
            EXPECT_EQ(r.First, c.first) << c.header;
            EXPECT_EQ(r.Length, c.length) << c.header;
        }
    }
}

}  // namespace
}  // namespace velunora::server::http
