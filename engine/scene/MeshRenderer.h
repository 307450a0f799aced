// Draws a rigid mesh at its node's transform.
#pragma once

#include "engine/scene/Renderable.h"

namespace engine {

class MeshRenderer : public Renderable {
  public:
    using Renderable::Renderable;

    void WorldVertices(std::vector<Vector3>& positions, std::vector<Vector3>& normals) const override;
    const Mesh* GetMesh() const override { return SharedMesh.get(); }

    MeshPtr SharedMesh;
};

}  // namespace engine
