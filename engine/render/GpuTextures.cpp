/*
 * Keeps a GL texture for each CPU texture it was asked for and could upload, keyed by address. Get
 * returns the known name while version and owner still match; otherwise it makes or renews the
 * entry and sends the pixels through Upload, which records the version and size that later calls
 * compare. Sweep drops entries whose owner has died, and until then their GL textures stay
 * allocated.
 */
#include "engine/render/GpuTextures.h"

#include <epoxy/gl.h>

namespace engine {

GpuTextures::GpuTextures() {
    const std::uint8_t pixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GpuTextures::~GpuTextures() {
    for (auto& [key, entry] : entries)
        glDeleteTextures(1, &entry.id);
    glDeleteTextures(1, &white);
}

unsigned GpuTextures::Get(const TexturePtr& texture) {
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0) return white;
    if (auto known = entries.find(texture.get()); known != entries.end() &&
                                                  known->second.version == texture->Version() &&
                                                  known->second.texture.lock() == texture)
        return known->second.id;
    // A buffer that disagrees with the size would make GL read past its end.
    if (texture->Pixels().size() !=
        std::size_t(texture->Width()) * texture->Height() * Texture::BytesPerPixel(texture->Format()))
        return white;
    auto [it, added] = entries.try_emplace(texture.get());
    Entry& entry = it->second;
    // The same address may belong to a new texture once the old one died: the weak pointer tells.
    if (!added && entry.texture.lock() != texture) {
        glDeleteTextures(1, &entry.id);
        // The reset also zeroes width and height, so Upload allocates storage for the new name
        // instead of updating storage it does not have yet.
        entry = Entry{};
        added = true;
    }
    if (added) {
        entry.texture = texture;
        glGenTextures(1, &entry.id);
    }
    // Must come before ReleasePixels, because Upload reads the CPU pixels.
    Upload(entry, *texture);
    // The GPU's copy is the one drawn from now on; the CPU's goes when it can be made again.
    texture->ReleasePixels();
    return entry.id;
}

void GpuTextures::Upload(Entry& entry, const Texture& texture) {
    const std::vector<std::uint8_t>& pixels = texture.Pixels();
    const bool coverage = texture.Format() == PixelFormat::Alpha8;
    const std::uint8_t* data = pixels.data();
    if (!coverage) {
        scratch.resize(pixels.size());
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            unsigned a = pixels[i + 3];
            // Adding 127 rounds to the nearest value: 150 at alpha 200 gives 30127 / 255 = 118,
            // where plain division would give 117.
            scratch[i + 0] = std::uint8_t((pixels[i + 0] * a + 127) / 255);
            scratch[i + 1] = std::uint8_t((pixels[i + 1] * a + 127) / 255);
            scratch[i + 2] = std::uint8_t((pixels[i + 2] * a + 127) / 255);
            scratch[i + 3] = std::uint8_t(a);
        }
        data = scratch.data();
    }
    glBindTexture(GL_TEXTURE_2D, entry.id);
    // Rows are tightly packed. With GL's default alignment of 4, a one-byte-per-pixel row 5 wide
    // would be read as if it took 8 bytes, and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum layout = coverage ? GL_RED : GL_RGBA;
    // A texture that kept its size reuses its storage; a new entry has size 0 × 0, so it takes the
    // allocating branch.
    if (entry.width == texture.Width() && entry.height == texture.Height()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.Width(), texture.Height(), layout, GL_UNSIGNED_BYTE,
                        data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, coverage ? GL_R8 : GL_RGBA8, texture.Width(), texture.Height(), 0,
                     layout, GL_UNSIGNED_BYTE, data);
    }
    if (coverage) {
        // White ink, premultiplied: every channel reads the coverage.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
    }
    GLint filter = texture.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint wrap = texture.wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // Neither filter uses mipmaps, as only level 0 is ever filled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    entry.version = texture.Version();
    entry.width = texture.Width();
    entry.height = texture.Height();
    ++uploads;
    // Uploads are rare (a new texture, an atlas that grew): the copy is not worth keeping between them.
    scratch = {};
}

void GpuTextures::Sweep() {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.texture.expired()) {
            glDeleteTextures(1, &it->second.id);
            // erase returns the following entry, so the iterator is advanced by hand only when
            // nothing was removed.
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
