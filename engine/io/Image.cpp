/*
 * Turns compressed image bytes into a texture and RGBA pixels into PNG, both through stb. Decoding
 * copies stb's buffer into a vector that is moved into the texture. Encoding collects the whole
 * PNG in memory, and only then does the file writer hand it to Files::WriteAtomic.
 */
#include "engine/io/Image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"

namespace engine {

TexturePtr DecodeImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw IoError("cannot decode image: no data");
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw IoError("cannot decode image: too large");
    int width = 0, height = 0, channels = 0;
    // NOTE: stb's failure reason is a per-process global; a concurrent decode may overwrite it, which only
    // affects the message.
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        throw IoError(std::string("cannot decode image: ") + (reason != nullptr ? reason : "unknown format"));
    }
    // Widening before multiplying keeps a large image from overflowing int: 30000 x 30000 x 4 is
    // 3.6 billion.
    std::vector<std::uint8_t> rgba(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(pixels);
    auto texture = std::make_shared<Texture>(0, 0);
    texture->SetPixels(width, height, std::move(rgba));
    return texture;
}

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
    // The sign checks come first because a negative size would convert to a huge std::size_t. A 2
    // x 2 image needs exactly 16 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        throw std::invalid_argument("PNG: " + std::to_string(rgba.size()) + " bytes do not make " +
                                    std::to_string(width) + " x " + std::to_string(height) + " RGBA pixels");
    std::vector<std::uint8_t> out;
    // Captures nothing, so it converts to stb's C callback; the output vector arrives through
    // context instead.
    auto append = [](void* context, void* data, int size) {
        auto* buffer = static_cast<std::vector<std::uint8_t>*>(context);
        auto* bytes = static_cast<const std::uint8_t*>(data);
        buffer->insert(buffer->end(), bytes, bytes + size);
    };
    if (stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4) == 0)
        throw IoError("PNG: encoding failed");
    return out;
}

void WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba) {
    Files::WriteAtomic(path, EncodePng(width, height, rgba));
}

}  // namespace engine
