// Turns character-file bytes into a scene object: tells VRM models from plain GLB files and imports
// either through the glTF importer with a 1 ms per-frame budget, so that a large model loads over many
// frames without freezing the UI.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace tutor {

class VrmBridge {
  public:
    // Whether a GLB container holds a VRM model: its first chunk (read as the JSON chunk, length at
    // offset 12, clamped to the bytes there) mentions "VRM" in double quotes. False below 40 bytes; no
    // magic or chunk-type check. Throws std::runtime_error for a negative chunk length.
    static bool IsVrm(std::span<const std::uint8_t> bytes);
    // Imports a VRM ("character.vrm" in messages) into scene; importer errors fault the task. sceneGone:
    // cancelled when the scene goes away (the import then ends cancelled without touching it).
    static engine::Task<engine::Node*> LoadAsync(std::vector<std::uint8_t> vrmBytes, engine::Scene& scene,
                                                 engine::CancellationToken sceneGone = {});
    // Imports a plain GLB ("character.glb") with its animations, z inverted; errors fault the task.
    static engine::Task<engine::Node*> LoadGlbAsync(std::vector<std::uint8_t> glbBytes, engine::Scene& scene,
                                                    engine::CancellationToken sceneGone = {});

    static constexpr double FrameBudget = 0.001;
};

}  // namespace tutor
