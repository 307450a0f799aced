/*
 * Turns shared meshes into world-space vertices, and those vertices into bounding boxes.
 * WorldBounds calls the virtual WorldVertices, so a box follows the current pose but costs a full
 * pass over the mesh. A rigid mesh needs one matrix, while a skinned one is copied, morphed by its
 * weights and then blended over its bones. The shared mesh is only read; the weights belong to the
 * component.
 */
#include "engine/scene/Renderable.h"

#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {

Bounds Renderable::WorldBounds() const {
    std::vector<Vector3> positions, normals;
    WorldVertices(positions, normals);
    Bounds box(GetNode().Position(), Vector3::Zero());
    if (positions.empty()) return box;
    // Starting from a real vertex keeps the origin out of the box: x values 3 and 5 give 3 to 5,
    // not 0 to 5.
    Vector3 mn = positions[0], mx = positions[0];
    for (const Vector3& p : positions) {
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    box.SetMinMax(mn, mx);
    return box;
}

void MeshRenderer::WorldVertices(std::vector<Vector3>& positions, std::vector<Vector3>& normals) const {
    positions.clear();
    normals.clear();
    if (!SharedMesh) return;
    Matrix4x4 world = GetNode().LocalToWorld();
    // Normals need the inverse transpose to stay perpendicular under uneven scale: with scale (2,
    // 1, 1), normal (1, 1, 0) becomes (0.5, 1, 0) before normalizing.
    Matrix4x4 normalMatrix = world.Inverse().Transpose();
    positions.reserve(SharedMesh->Positions.size());
    for (const Vector3& p : SharedMesh->Positions)
        positions.push_back(world.MultiplyPoint3x4(p));
    normals.reserve(SharedMesh->Normals.size());
    for (const Vector3& n : SharedMesh->Normals)
        normals.push_back(normalMatrix.MultiplyVector(n).Normalized());
}

void SkinnedMesh::SetMesh(MeshPtr value) {
    mesh = std::move(value);
    // One weight per blend shape, none without a mesh: the index checks below rely on this, and so
    // does the unchecked weights[s] in WorldVertices.
    weights.assign(mesh ? mesh->BlendShapes.size() : 0, 0.0f);
}

std::string_view SkinnedMesh::GetBlendShapeName(int index) const {
    if (index < 0 || index >= BlendShapeCount()) return {};
    return mesh->BlendShapes[std::size_t(index)].Name;
}

float SkinnedMesh::GetBlendShapeWeight(int index) const {
    if (index < 0 || index >= BlendShapeCount()) return 0;
    return weights[std::size_t(index)];
}

void SkinnedMesh::SetBlendShapeWeight(int index, float weight) {
    if (index < 0 || index >= BlendShapeCount()) return;
    // Stored without clamping, so 150 overshoots the target and a negative weight moves away from
    // it.
    weights[std::size_t(index)] = weight;
}

void SkinnedMesh::WorldVertices(std::vector<Vector3>& positions, std::vector<Vector3>& normals) const {
    positions.clear();
    normals.clear();
    if (!mesh) return;
    const Mesh& m = *mesh;
    positions = m.Positions;
    bool hasNormals = m.Normals.size() == m.Positions.size();
    if (hasNormals) normals = m.Normals;

    // Blend shapes, in mesh space.
    for (std::size_t s = 0; s < m.BlendShapes.size(); ++s) {
        // Weight 50 gives 0.5, so an offset of 0.2 moves the vertex by 0.1.
        float w = weights[s] / 100.0f;
        if (w == 0) continue;
        const BlendShape& shape = m.BlendShapes[s];
        std::size_t n = std::min(shape.DeltaPositions.size(), positions.size());
        for (std::size_t i = 0; i < n; ++i)
            positions[i] += shape.DeltaPositions[i] * w;
        if (hasNormals) {
            std::size_t nn = std::min(shape.DeltaNormals.size(), normals.size());
            for (std::size_t i = 0; i < nn; ++i)
                normals[i] += shape.DeltaNormals[i] * w;
        }
    }

    // Skinning: each bone's matrix takes a mesh-space point to world space in the current pose.
    bool skinned = !Bones.empty() && m.BoneWeights.size() == m.Positions.size();
    if (!skinned) {
        Matrix4x4 world = GetNode().LocalToWorld();
        Matrix4x4 normalMatrix = world.Inverse().Transpose();
        for (Vector3& p : positions)
            p = world.MultiplyPoint3x4(p);
        for (Vector3& n : normals)
            n = normalMatrix.MultiplyVector(n).Normalized();
        return;
    }
    Matrix4x4 fallback = GetNode().LocalToWorld();
    std::vector<Matrix4x4> skin(Bones.size());
    for (std::size_t b = 0; b < Bones.size(); ++b) {
        const Matrix4x4 bind = b < m.BindPoses.size() ? m.BindPoses[b] : Matrix4x4::Identity();
        // Read right to left: the bind pose takes the vertex into bone space, then the bone's
        // current transform takes it to the world. The component's own node plays no part unless
        // the bone is null.
        skin[b] = Bones[b] ? Bones[b]->LocalToWorld() * bind : fallback;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const BoneWeight& bw = m.BoneWeights[i];
        Vector3 p{}, n{};
        float total = 0;
        for (int k = 0; k < 4; ++k) {
            float w = bw.Weights[std::size_t(k)];
            std::size_t bone = bw.Bones[std::size_t(k)];
            if (w <= 0 || bone >= skin.size()) continue;
            p += skin[bone].MultiplyPoint3x4(positions[i]) * w;
            if (hasNormals) n += skin[bone].MultiplyVector(normals[i]) * w;
            total += w;
        }
        if (total <= 0) {
            p = fallback.MultiplyPoint3x4(positions[i]);
            if (hasNormals) n = fallback.MultiplyVector(normals[i]);
        } else if (total != 1) {
            // Skipped influences leave a sum below 1, say 0.8; without the division the vertex
            // would be pulled towards the world origin. Normals are normalized anyway.
            p = p / total;
        }
        positions[i] = p;
        if (hasNormals) normals[i] = n.Normalized();
    }
}

}  // namespace engine
