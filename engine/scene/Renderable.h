// The common part of the components that draw a mesh: their materials (one per sub-mesh, the last one
// reused for any further sub-meshes) and their box in world space.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/scene/Material.h"
#include "engine/scene/Mesh.h"
#include "engine/scene/SceneComponent.h"

namespace engine {

class Renderable : public SceneComponent {
  public:
    using SceneComponent::SceneComponent;

    // The mesh as drawn this frame, in world space: positions and normals after skinning and blend
    // shapes. Reuses the caller's buffers.
    virtual void WorldVertices(std::vector<Vector3>& positions, std::vector<Vector3>& normals) const = 0;
    virtual const Mesh* GetMesh() const = 0;
    // The axis-aligned world box of the mesh as it is posed now (empty at the node's position without a
    // mesh).
    Bounds WorldBounds() const;

    const Material* MaterialFor(std::size_t subMesh) const {
        if (Materials.empty()) return nullptr;
        return Materials[std::min(subMesh, Materials.size() - 1)].get();
    }

    std::vector<MaterialPtr> Materials;
};

}  // namespace engine
