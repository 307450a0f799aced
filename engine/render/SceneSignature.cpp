/*
 * Boils the state the 3-D pass draws from down to one 64-bit hash, so a caller can spot a changed
 * scene by comparing two numbers. SceneSignature hashes the active cameras first and, when
 * SceneDrawsAnything finds something to draw, walks the node tree from the roots through AddNode
 * and AddComponent. These steps feed one Fingerprint, whose result depends on the order of the
 * values, so an unchanged scene has to be visited in the same order each time.
 */
#include "engine/render/SceneSignature.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Renderable.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"

namespace engine {

namespace {

// FNV-1a over the values' bytes: a few hundred nodes cost microseconds.
class Fingerprint {
  public:
    template <typename T>
    void Add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            // Xor before multiply carries a byte into the steps after it, so the same values in
            // another order give another hash.
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
    std::uint64_t Value() const { return hash; }

  private:
    std::uint64_t hash = 14695981039346656037ull;
};

void AddMaterial(Fingerprint& f, const Material* m) {
    f.Add(m);
    if (m == nullptr) return;
    f.Add(m->MainColor);
    f.Add(m->MainTexture.get());
    // The address alone would miss a texture that changes in place; a new Version changes the
    // hash.
    f.Add(m->MainTexture ? m->MainTexture->Version() : 0);
    f.Add(m->IsLit());
    f.Add(m->DoubleSided);
    f.Add(m->AlphaCutoff);
    f.Add(m->Blend);
}

// Leaves out the camera's transform: a clear does not depend on it, and when something is drawn
// AddNode hashes it with the nodes.
void AddCamera(Fingerprint& f, const Camera& camera) {
    f.Add(&camera);
    f.Add(camera.FieldOfView);
    f.Add(camera.NearClipPlane);
    f.Add(camera.FarClipPlane);
    f.Add(camera.Viewport);
    f.Add(camera.ClearFlags);
    f.Add(camera.BackgroundColor);
    f.Add(camera.CullingMask);
    f.Add(camera.Depth);
}

void AddComponent(Fingerprint& f, const SceneComponent& c) {
    f.Add(&c);
    f.Add(c.Enabled);
    if (const auto* camera = dynamic_cast<const Camera*>(&c)) {
        AddCamera(f, *camera);
    } else if (const auto* light = dynamic_cast<const Light*>(&c)) {
        f.Add(light->LightColor);
        f.Add(light->Intensity);
    } else if (const auto* r = dynamic_cast<const Renderable*>(&c)) {
        f.Add(r->GetMesh());
        for (const MaterialPtr& m : r->Materials)
            AddMaterial(f, m.get());
        if (const auto* skinned = dynamic_cast<const SkinnedMesh*>(r)) {
            for (int i = 0; i < skinned->BlendShapeCount(); ++i)
                f.Add(skinned->GetBlendShapeWeight(i));
            for (const Node* bone : skinned->Bones)
                f.Add(bone);
        }
    }
}

void AddNode(Fingerprint& f, const Node& node) {
    f.Add(&node);
    f.Add(node.ActiveSelf());
    // An inactive node adds its address and flag and nothing more, so edits beneath it do not
    // cause a redraw.
    if (!node.ActiveSelf()) return;
    f.Add(node.Layer);
    f.Add(node.LocalPosition);
    f.Add(node.LocalRotation);
    f.Add(node.LocalScale);
    for (const auto& c : node.Components())
        AddComponent(f, *c);
    // The count marks where a subtree ends. Without it, a node moved from last grandchild to next
    // child would feed in the same values in the same order.
    f.Add(node.Children().size());
    for (const auto& child : node.Children())
        AddNode(f, *child);
}

}  // namespace

bool SceneDrawsAnything(const Scene& scene) {
    std::vector<Renderable*> renderables;
    bool looked = false;
    for (const Camera* camera : scene.ActiveCameras()) {
        if (camera->Viewport.width <= 0 || camera->Viewport.height <= 0 || camera->CullingMask == 0) continue;
        if (!looked) {
            renderables = scene.FindAll<Renderable>(false);
            looked = true;
        }
        for (const Renderable* r : renderables)
            if (r->Enabled && r->GetMesh() != nullptr && camera->Draws(r->GetNode().Layer)) return true;
    }
    return false;
}

std::uint64_t SceneSignature(const Scene& scene) {
    Fingerprint f;
    const std::vector<Camera*> cameras = scene.ActiveCameras();
    f.Add(cameras.size());
    for (const Camera* camera : cameras)
        AddCamera(f, *camera);
    if (!SceneDrawsAnything(scene)) return f.Value();
    f.Add(scene.Roots().size());
    for (const auto& root : scene.Roots())
        AddNode(f, *root);
    return f.Value();
}

}  // namespace engine
