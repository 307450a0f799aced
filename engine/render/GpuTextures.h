// GPU copies of CPU textures: uploaded on first use and again when the texture's Version changes,
// released once the CPU texture is gone. A texture that can make its pixels again gives up its CPU copy
// after the upload (Texture::ReleasePixels). Pixels are premultiplied on upload so that bilinear filtering
// never darkens transparent edges. Main thread, with the renderer's GL context current.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/io/Texture.h"

namespace engine {

class GpuTextures {
  public:
    GpuTextures();
    ~GpuTextures();
    GpuTextures(const GpuTextures&) = delete;
    GpuTextures& operator=(const GpuTextures&) = delete;

    // The GL texture name for texture (a 1 × 1 white texture for null), current with its pixels.
    unsigned Get(const TexturePtr& texture);
    // Frees the GL copies of textures that no longer exist.
    void Sweep();
    std::size_t Count() const { return entries.size(); }
    std::uint64_t Uploads() const { return uploads; }

  private:
    struct Entry {
        std::weak_ptr<Texture> texture;
        unsigned id = 0;
        std::uint64_t version = 0;
        int width = 0, height = 0;
    };
    void Upload(Entry& entry, const Texture& texture);

    std::unordered_map<const Texture*, Entry> entries;
    unsigned white = 0;
    std::vector<std::uint8_t> scratch;  // the premultiplied copy while uploading
    std::uint64_t uploads = 0;
};

}  // namespace engine
