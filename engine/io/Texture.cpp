/*
 * Keeps a texture's CPU copy either held in `pixels` or released, to be rebuilt through `remake`
 * at the next read. A rebuild that throws or has the wrong size leaves the buffer empty.
 */
#include "engine/io/Texture.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {

const std::vector<std::uint8_t>& Texture::Pixels() const {
    if (released) {
        // Cleared before the attempt, so a failing `remake` is not run again on each read, only
        // after another release.
        released = false;
        try {
            pixels = remake();
        } catch (const std::exception& e) {
            Log::Warning(std::string("texture: cannot make its pixels again: ") + e.what());
            pixels.clear();
        }
        if (pixels.size() != std::size_t(width) * height * BytesPerPixel(format)) {
            Log::Warning("texture: its pixels came back in another size");
            pixels.clear();
        }
    }
    return pixels;
}

void Texture::SetPixels(int w, int h, std::vector<std::uint8_t> rgba) {
    width = w;
    height = h;
    pixels = std::move(rgba);
    released = false;
    remake = nullptr;
    ++version;
}

std::vector<std::uint8_t>& Texture::MutablePixels() {
    // Rebuilds a released copy first. Dropping `remake` then stops ReleasePixels from discarding
    // edits it could not reproduce.
    Pixels();
    remake = nullptr;
    return pixels;
}

void Texture::SetPixelsLater(int w, int h, std::function<std::vector<std::uint8_t>()> make) {
    width = w;
    height = h;
    pixels = {};
    remake = std::move(make);
    released = true;
    ++version;
}

void Texture::SetRemake(std::function<std::vector<std::uint8_t>()> how) {
    remake = std::move(how);
}

void Texture::ReleasePixels() {
    if (!remake || released) return;
    released = true;
    pixels = {};
}

}  // namespace engine
