// CPU posing: blend shapes on the 0..100 scale, linear blend skinning by bone transforms, bounds, and the
// built-in primitives.
#include <gtest/gtest.h>

#include "engine/scene/MeshRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {
namespace {

TEST(SkinnedMeshTest, BlendShapesThenBones) {
    Scene scene;
    Node& root = scene.CreateNode("Root");
    Node& bone = root.CreateChild("Bone");
    auto mesh = std::make_shared<Mesh>();
    mesh->Positions = {{1, 0, 0}, {0, 1, 0}};
    mesh->Normals = {{0, 0, -1}, {0, 0, -1}};
    mesh->BlendShapes = {{"jawOpen", {{0, -1, 0}, {0, 0, 0}}, {}}};
    mesh->BoneWeights = {BoneWeight{{0, 0, 0, 0}, {1, 0, 0, 0}}, BoneWeight{{0, 0, 0, 0}, {0, 0, 0, 0}}};
    mesh->BindPoses = {Matrix4x4::Identity()};
    auto* smr = root.AddComponent<SkinnedMesh>();
    smr->SetMesh(mesh);
    smr->Bones = {&bone};
    EXPECT_EQ(smr->GetBlendShapeIndex("jawOpen"), 0);
    EXPECT_EQ(smr->GetBlendShapeName(0), "jawOpen");
    EXPECT_EQ(smr->GetBlendShapeName(3), "");

    smr->SetBlendShapeWeight(0, 50);
    smr->SetBlendShapeWeight(7, 50);  // ignored
    bone.LocalPosition = {0, 0, 2};
    std::vector<Vector3> p, n;
    smr->WorldVertices(p, n);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].x, 1, 1e-5f);
    EXPECT_NEAR(p[0].y, -0.5f, 1e-5f);
    EXPECT_NEAR(p[0].z, 2, 1e-5f);
    // A vertex without weights follows the mesh's own node.
    EXPECT_NEAR(p[1].y, 1, 1e-5f);
    EXPECT_NEAR(p[1].z, 0, 1e-5f);

    bone.LocalRotation = Quaternion::Euler(0, 90, 0);
    smr->WorldVertices(p, n);
    EXPECT_NEAR(p[0].z, 1, 1e-5f);  // (1, -0.5, 0) turned: +x goes to -z, then moved by +2 z
    EXPECT_NEAR(n[0].x, -1, 1e-5f);
    Bounds b = smr->WorldBounds();
    EXPECT_NEAR(b.Size().y, 1.5f, 1e-5f);
}

TEST(SkinnedMeshTest, PrimitivesAreUnitSizedAndFaceOutwards) {
    for (const MeshPtr& m : {Mesh::Sphere(), Mesh::Cube()}) {
        EXPECT_NEAR(m->LocalBounds.Size().x, 1, 1e-5f) << m->Name;
        EXPECT_NEAR(m->LocalBounds.Size().y, 1, 1e-5f) << m->Name;
        Mesh copy = *m;
        copy.RecalculateNormals();
        // Winding (clockwise seen from outside) agrees with the stored outward normals.
        // (The sphere's poles sit on degenerate triangles and have no face normal of their own.)
        for (std::size_t i = 0; i < m->Positions.size(); i += 7)
            if (copy.Normals[i].SqrMagnitude() > 0) {
                EXPECT_GT(Vector3::Dot(copy.Normals[i], m->Normals[i]), 0.5f) << m->Name << " vertex " << i;
            }
    }
}

TEST(SkinnedMeshTest, MeshRendererBoundsFollowTheNode) {
    Scene scene;
    Node& n = scene.CreateNode("Cube");
    n.LocalPosition = {0, 2, 0};
    n.LocalScale = {2, 1, 1};
    auto* r = n.AddComponent<MeshRenderer>();
    r->SharedMesh = Mesh::Cube();
    Bounds b = r->WorldBounds();
    EXPECT_NEAR(b.center.y, 2, 1e-5f);
    EXPECT_NEAR(b.Size().x, 2, 1e-5f);
}

}  // namespace
}  // namespace engine
