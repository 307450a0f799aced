// A node of the 3-D scene graph: a name, a transform relative to its parent (left-handed, y up), an
// active flag, children and components. Nodes belong to a Scene, which owns the roots; a node owns its
// children and components. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/scene/SceneComponent.h"

namespace engine {

class Scene;

class Node {
  public:
    Node(Scene& scene, std::string name);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    Scene& GetScene() const { return scene; }

    // -- Hierarchy ---------------------------------------------------------------------------------------
    Node* Parent() const { return parent; }
    // Moves the node under newParent (null: a root of the scene), last among its siblings. With
    // worldPositionStays the world placement is kept, otherwise the local one. A parent inside this node's
    // own subtree is refused with InvalidOperation.
    void SetParent(Node* newParent, bool worldPositionStays = true);
    const std::vector<std::unique_ptr<Node>>& Children() const { return children; }
    // A new child at the origin of this node.
    Node& CreateChild(std::string childName);
    // The first node named exactly `name` in this subtree, this node included, depth-first in hierarchy
    // order, inactive nodes included; null when none.
    Node* Find(std::string_view nodeName);
    // True when this node is `other` or lies below it.
    bool IsDescendantOf(const Node& other) const;
    // Removes the node and everything below it from the scene; it is freed at the end of the scene's
    // current update (at once outside one). Pointers to it must not be used afterwards.
    void Destroy();
    bool IsDestroyed() const { return destroyed; }

    // -- Activity ----------------------------------------------------------------------------------------
    bool ActiveSelf() const { return active; }
    bool ActiveInHierarchy() const;
    void SetActive(bool value) { active = value; }
    // Bit index 0..31 that cameras' culling masks select.
    int Layer = 0;

    // -- Transform ---------------------------------------------------------------------------------------
    Vector3 LocalPosition;
    Quaternion LocalRotation;
    Vector3 LocalScale{1, 1, 1};

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    // The world scale, ignoring any skew that rotated, non-uniformly scaled parents may add.
    Vector3 LossyScale() const;
    Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(LocalPosition, LocalRotation, LocalScale); }
    Matrix4x4 LocalToWorld() const;
    Matrix4x4 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vector3 TransformPoint(Vector3 local) const { return LocalToWorld().MultiplyPoint3x4(local); }
    // A local direction (rotation only) in world space.
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    // A world vector (direction and scale, no translation) in this node's local space.
    Vector3 InverseTransformVector(Vector3 world) const { return WorldToLocal().MultiplyVector(world); }
    Vector3 Right() const { return TransformDirection(Vector3::Right()); }
    Vector3 Up() const { return TransformDirection(Vector3::Up()); }
    Vector3 Forward() const { return TransformDirection(Vector3::Forward()); }

    // -- Components --------------------------------------------------------------------------------------
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = owned.get();
        components.push_back(std::move(owned));
        return raw;
    }
    // The first component of type T on this node, or null.
    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // Every component of type T in this subtree, depth-first in hierarchy order. Without includeInactive,
    // inactive nodes (and everything below them) are skipped; disabled components are always included.
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        Collect<T>(out, includeInactive);
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        auto all = GetComponentsInChildren<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    // Removes and frees one component of this node.
    void RemoveComponent(SceneComponent* component);
    const std::vector<std::unique_ptr<SceneComponent>>& Components() const { return components; }

  private:
    friend class Scene;
    template <typename T>
    void Collect(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !active) return;
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& child : children)
            child->Collect(out, includeInactive);
    }
    void MarkDestroyed();

    Scene& scene;
    std::string name;
    Node* parent = nullptr;
    bool active = true;
    bool destroyed = false;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::unique_ptr<SceneComponent>> components;
};

}  // namespace engine
