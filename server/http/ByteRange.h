// The one byte range of a "Range: bytes=..." header against a resource of known size. Multiple ranges
// and headers that do not parse are treated as no Range at all (the whole resource, 200), as HTTP allows.
#pragma once

#include <cstdint>
#include <string_view>

namespace velunora::server::http {

struct ByteRange {
    enum class Kind : std::uint8_t {
        Whole,          // no usable Range: send everything with 200
        Partial,        // send [First, First + Length) with 206
        Unsatisfiable,  // 416 with "Content-Range: bytes */size"
    };

    Kind Type = Kind::Whole;
    std::uint64_t First = 0;
    std::uint64_t Length = 0;

    // header: the Range header's value, or empty when there is none.
    static ByteRange Parse(std::string_view header, std::uint64_t size);
};

}  // namespace velunora::server::http
