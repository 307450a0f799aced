/*
 * Splits a GLB file into its JSON text and binary chunk, and writes such a file from the two.
 * Parse copies nothing: both results are views into the caller's bytes, which must outlive them.
 * Build goes the other way, into a buffer of its own. Both use the little-endian helpers here for
 * the numbers in the headers.
 */
#include "engine/scene/GlbContainer.h"

#include <cstring>

#include "engine/scene/GltfImporter.h"

namespace engine {

namespace {

constexpr std::uint32_t Magic = 0x46546C67;      // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;   // "BIN\0"

// Puts the low byte first whatever the host's byte order; the caller ensures that at + 4 bytes
// exist.
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

GlbContainer GlbContainer::Parse(std::span<const std::uint8_t> bytes, const std::string& name) {
    auto fail = [&](const std::string& what) -> GltfError { return GltfError(name + ": " + what); };
    // 20 bytes are the 12-byte header plus the first chunk's length and type.
    if (bytes.size() < 20)
        throw fail("too short to be a GLB file (" + std::to_string(bytes.size()) + " bytes)");
    if (ReadU32(bytes, 0) != Magic) throw fail("not a GLB file (no glTF magic)");
    if (ReadU32(bytes, 4) != 2) throw fail("unsupported GLB version " + std::to_string(ReadU32(bytes, 4)));
    std::uint64_t total = ReadU32(bytes, 8);
    if (total > bytes.size())
        throw fail("truncated: the header says " + std::to_string(total) + " bytes, the file has " +
                   std::to_string(bytes.size()));
    // Held in 64 bits so that adding 20 to a length near 2^32 cannot wrap past the check below.
    std::uint64_t jsonLength = ReadU32(bytes, 12);
    if (ReadU32(bytes, 16) != JsonChunk) throw fail("the first chunk is not JSON");
    if (20 + jsonLength > total) throw fail("the JSON chunk runs past the end of the file");
    GlbContainer glb;
    glb.Json = std::string_view(reinterpret_cast<const char*>(bytes.data() + 20), std::size_t(jsonLength));
    std::uint64_t at = 20 + jsonLength;
    // Chunks start on multiples of 4: 20 + 5 = 25 rounds up to 28.
    at = (at + 3) & ~std::uint64_t(3);
    if (at + 8 <= total) {
        std::uint64_t binLength = ReadU32(bytes, std::size_t(at));
        // A second chunk of another type is ignored and Bin stays empty.
        if (ReadU32(bytes, std::size_t(at + 4)) == BinChunk) {
            if (at + 8 + binLength > total) throw fail("the binary chunk runs past the end of the file");
            glb.Bin = bytes.subspan(std::size_t(at + 8), std::size_t(binLength));
        }
    }
    return glb;
}

std::vector<std::uint8_t> GlbContainer::Build(std::string_view json, std::span<const std::uint8_t> bin) {
    std::size_t jsonPadded = (json.size() + 3) & ~std::size_t(3);
    std::size_t binPadded = (bin.size() + 3) & ~std::size_t(3);
    std::size_t total = 12 + 8 + jsonPadded + (bin.empty() ? 0 : 8 + binPadded);
    std::vector<std::uint8_t> out;
    out.reserve(total);
    WriteU32(out, Magic);
    WriteU32(out, 2);
    WriteU32(out, std::uint32_t(total));
    WriteU32(out, std::uint32_t(jsonPadded));
    WriteU32(out, JsonChunk);
    out.insert(out.end(), json.begin(), json.end());
    // JSON is padded with spaces, which parsers skip; the stored length includes them.
    out.resize(out.size() + (jsonPadded - json.size()), ' ');
    if (!bin.empty()) {
        WriteU32(out, std::uint32_t(binPadded));
        WriteU32(out, BinChunk);
        out.insert(out.end(), bin.begin(), bin.end());
        out.resize(out.size() + (binPadded - bin.size()), 0);
    }
    return out;
}

}  // namespace engine
