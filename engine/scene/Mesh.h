// Triangle mesh data shared by renderers: positions, normals, texture coordinates, triangle indices in
// sub-meshes (one material each), and for skinning the bone weights, bind poses and named blend shapes.
// Positions are in the mesh's own space (left-handed, y up).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace engine {

// Up to four bones per vertex; weights sum to 1 (or are all 0 for an unskinned vertex).
struct BoneWeight {
    std::array<std::uint16_t, 4> Bones{};
    std::array<float, 4> Weights{};
};

// A morph target: per-vertex offsets added at full weight (100).
struct BlendShape {
    std::string Name;
    std::vector<Vector3> DeltaPositions;
    std::vector<Vector3> DeltaNormals;  // empty when the target has none
};

struct SubMesh {
    std::uint32_t FirstIndex = 0, IndexCount = 0;
};

class Mesh {
  public:
    // The built-in primitives: a sphere of diameter 1 and a cube of side 1, centred on the origin.
    static std::shared_ptr<const Mesh> Sphere();
    static std::shared_ptr<const Mesh> Cube();

    std::string Name;
    std::vector<Vector3> Positions;
    std::vector<Vector3> Normals;  // empty: computed from the triangles by RecalculateNormals
    std::vector<Vector2> Uvs;      // empty: no texture coordinates
    std::vector<std::uint32_t> Indices;
    std::vector<SubMesh> SubMeshes;
    std::vector<BoneWeight> BoneWeights;  // empty, or one per vertex
    std::vector<Matrix4x4> BindPoses;     // mesh space → bone space at bind time, one per bone
    std::vector<BlendShape> BlendShapes;
    Bounds LocalBounds;

    std::size_t VertexCount() const { return Positions.size(); }
    // Index of the blend shape named exactly `name`, or -1.
    int BlendShapeIndex(std::string_view name) const;
    void RecalculateBounds();
    // Smooth normals: the area-weighted average of the faces around each vertex.
    void RecalculateNormals();
};

using MeshPtr = std::shared_ptr<const Mesh>;

}  // namespace engine
