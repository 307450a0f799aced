// Image decoding (PNG, JPEG) into textures, and PNG writing for screenshots and thumbnails (stb).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/io/Texture.h"

namespace engine {

// Decodes PNG or JPEG bytes into an RGBA texture, first row at the top. Throws IoError with the
// decoder's reason for anything else or for damaged data. Safe on a worker thread.
TexturePtr DecodeImage(std::span<const std::uint8_t> bytes);

// Encodes RGBA pixels (row-major, first row at the top, width * height * 4 bytes) as PNG.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
// Writes them to a PNG file atomically. Throws std::invalid_argument for a size that does not match.
void WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace engine
