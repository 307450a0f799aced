// A fingerprint of everything the 3-D pass reads from a scene: the active cameras, and, when one of them
// draws anything at all, the active nodes' transforms, layers and components (lights, meshes with their
// materials, textures and blend-shape weights). Two equal fingerprints draw the same picture, so a frame
// whose fingerprint did not change need not draw the scene again; a scene whose cameras only clear (an
// avatar animating out of every camera's sight) changes only with those cameras. Scene fields are plain
// public values, so this reads them rather than relying on setters.
#pragma once

#include <cstdint>

namespace engine {

class Scene;

std::uint64_t SceneSignature(const Scene& scene);
// Whether an active camera with a visible viewport draws some active, enabled renderable with a mesh.
bool SceneDrawsAnything(const Scene& scene);

}  // namespace engine
