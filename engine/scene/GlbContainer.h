// The GLB container: a 12-byte header, a JSON chunk and an optional binary chunk. Parse checks every
// length against the bytes actually there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct GlbContainer {
    std::string_view Json;
    std::span<const std::uint8_t> Bin;  // empty when the file has no binary chunk

    // Throws GltfError("<name>: ...") for anything that is not a well-formed GLB.
    static GlbContainer Parse(std::span<const std::uint8_t> bytes, const std::string& name);
    // A GLB made of the given JSON text and binary chunk (padded as the format asks).
    static std::vector<std::uint8_t> Build(std::string_view json, std::span<const std::uint8_t> bin);
};

}  // namespace engine
