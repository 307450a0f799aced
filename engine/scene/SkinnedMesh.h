// A mesh deformed by bones and named blend shapes (weights on a 0..100 scale, 100 = the full target).
// Vertices are posed on the CPU: blend shapes first, then linear blend skinning by the bones' current
// world transforms. Without bones the mesh follows its own node.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Renderable.h"

namespace engine {

class Node;

class SkinnedMesh : public Renderable {
  public:
    using Renderable::Renderable;

    // Sets the mesh and resets every blend-shape weight to 0.
    void SetMesh(MeshPtr mesh);
    const Mesh* GetMesh() const override { return mesh.get(); }
    const MeshPtr& SharedMesh() const { return mesh; }

    int BlendShapeCount() const { return static_cast<int>(weights.size()); }
    // Name of blend shape i; empty for an index out of range.
    std::string_view GetBlendShapeName(int index) const;
    int GetBlendShapeIndex(std::string_view name) const { return mesh ? mesh->BlendShapeIndex(name) : -1; }
    // 0 for an index out of range.
    float GetBlendShapeWeight(int index) const;
    // Ignored for an index out of range.
    void SetBlendShapeWeight(int index, float weight);

    void WorldVertices(std::vector<Vector3>& positions, std::vector<Vector3>& normals) const override;

    // One per bind pose of the mesh; a null entry (a bone that is gone) leaves its vertices in bind pose.
    std::vector<Node*> Bones;

  private:
    MeshPtr mesh;
    std::vector<float> weights;
};

}  // namespace engine
