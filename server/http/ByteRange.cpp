/*
 * Turns a Range header and a resource size into a start and length. Malformed, reversed or
 * multiple ranges yield the default result, while a well-formed range that selects no bytes is
 * Unsatisfiable. Ends beyond the resource are clamped.
 */
#include "server/http/ByteRange.h"
#include "engine/io/StringUtil.h"

#include <cctype>
#include <limits>
#include <optional>

namespace velunora::server::http {

namespace {

// A non-empty run of decimal digits that fits in 64 bits.
std::optional<std::uint64_t> ParseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. At
        // 1844674407370955161 a further 5 just fits and a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Only s is lower-cased, so prefix must be given in lower case.
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

ByteRange ByteRange::Parse(std::string_view header, std::uint64_t size) {
    const ByteRange whole{};
    header = engine::Trim(header);
    if (!StartsWithIgnoreCase(header, "bytes=")) return whole;
    std::string_view spec = engine::Trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view firstText = engine::Trim(spec.substr(0, dash));
    std::string_view lastText = engine::Trim(spec.substr(dash + 1));

    if (firstText.empty()) {
        // "-N": the last N bytes.
        auto suffix = ParseNumber(lastText);
        if (!suffix) return whole;
        if (*suffix == 0 || size == 0) return {Kind::Unsatisfiable, 0, 0};
        // Asking for the last 500 of 200 bytes gives all 200, starting at 0.
        std::uint64_t length = *suffix < size ? *suffix : size;
        return {Kind::Partial, size - length, length};
    }
    auto first = ParseNumber(firstText);
    if (!first) return whole;
    // Avoids wrapping below zero for an empty resource, which the check on first then rejects.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!lastText.empty()) {
        auto parsed = ParseNumber(lastText);
        if (!parsed || *parsed < *first) return whole;
        if (*parsed < last) last = *parsed;
    }
    if (*first >= size) return {Kind::Unsatisfiable, 0, 0};
    // Both ends are inclusive, hence the + 1: "bytes=900-" of 1000 gives start 900, length 100.
    return {Kind::Partial, *first, last - *first + 1};
}

}  // namespace velunora::server::http
