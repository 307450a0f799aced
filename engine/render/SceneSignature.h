// A fingerprint of everything the 3-D pass reads from a scene: the active nodes' transforms, layers and
// components (cameras, lights, meshes with their materials, textures and blend-shape weights). Two equal
// fingerprints draw the same picture, so a frame whose fingerprint did not change need not draw the
// scene again. Scene fields are plain public values, so this reads them rather than relying on setters.
#pragma once

#include <cstdint>

namespace engine {

class Scene;

std::uint64_t SceneSignature(const Scene& scene);

}  // namespace engine
