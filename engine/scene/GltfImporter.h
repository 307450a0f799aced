// Imports glTF 2.0 binary files (GLB, and VRM 0.x / 1.0 which are GLB files) from memory into a scene:
// nodes, meshes with their sub-meshes and named morph targets, skins, materials with base colour and
// texture, animation clips (translation, rotation, scale, weights) on an AnimationPlayer at the root,
// and a VRM file's humanoid bone map as a HumanoidRig at the root.
//
// Coordinates: glTF is right-handed; with InvertZ (the default) every position, rotation and matrix is
// mirrored along z into the engine's left-handed space, which also turns glTF's counter-clockwise front
// faces into the engine's clockwise ones. Texture coordinates keep glTF's origin at the image's top-left.
//
// Read extensions: KHR_mesh_quantization (integer attributes), EXT_meshopt_compression (decoded with
// meshoptimizer), KHR_materials_unlit. An image the decoder cannot read (KTX2, WebP, damage) is skipped
// with a warning and the material keeps its base colour. Malformed files (bad chunk lengths, accessors
// or views out of range, missing buffers) throw GltfError; they never crash.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class Node;
class Scene;

// "<file name>: <what is wrong>".
class GltfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct GltfImportOptions {
    std::string Name = "model.glb";  // for messages, and the root node's name without extension
    bool InvertZ = true;
    bool Animations = true;
    // Seconds of main-thread work per frame before the asynchronous import yields to the next frame.
    double FrameBudget = 0.001;
    // Cancelled when the scene goes away: the asynchronous import then ends with OperationCanceled at its
    // next step without touching the scene again (what it had built goes with the scene).
    CancellationToken SceneGone;
};

class GltfImporter {
  public:
    // Parses on a worker thread, then builds the scene on the main thread in steps, yielding a frame
    // whenever a step took longer than the budget. The new root node is the result; on failure nothing
    // is left in the scene.
    static Task<Node*> ImportAsync(std::vector<std::uint8_t> bytes, Scene& scene, GltfImportOptions options);
    // The same, all at once on the calling thread (tools, tests, benchmarks).
    static Node* Import(std::span<const std::uint8_t> bytes, Scene& scene, const GltfImportOptions& options);
};

}  // namespace engine
