/*
 * Keeps nodes in the scene tree and works out their world transforms by walking up the parent
 * links on each call. No world value is cached, so a change to a parent shows at once in
 * everything below it. Reparenting and destruction first take ownership back through the scene's
 * Detach, then pass it on to Attach or Bury.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Errors.h"
#include "engine/scene/Scene.h"

namespace engine {

bool SceneComponent::IsActiveAndEnabled() const {
    // Destroy cuts a node from its parents but leaves its active flag as it was, so the destroyed
    // flag has to be asked separately.
    return Enabled && !node.IsDestroyed() && node.ActiveInHierarchy();
}

Node::Node(Scene& scene, std::string name) : scene(scene), name(std::move(name)) {}

// Components go before children: a component's destructor may still look at the nodes below it.
Node::~Node() {
    components.clear();
    children.clear();
}

void Node::SetParent(Node* newParent, bool worldPositionStays) {
    if (newParent == parent) return;
    if (newParent != nullptr && newParent->IsDescendantOf(*this))
        throw InvalidOperation("scene: cannot make '" + name + "' a child of its own descendant");
    // The world values must be read before Detach clears the parent, and the setters below work
    // only once Attach has set the new one.
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();
    std::unique_ptr<Node> self = scene.Detach(*this);
    scene.Attach(std::move(self), newParent);
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 parentScale = parent ? parent->LossyScale() : Vector3::One();
        // World scale 6 under parent scale 2 gives 3; where the parent's scale is almost zero, the
        // world value is kept undivided.
        auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        LocalScale = {safeDiv(worldScale.x, parentScale.x), safeDiv(worldScale.y, parentScale.y),
                      safeDiv(worldScale.z, parentScale.z)};
    }
}

Node& Node::CreateChild(std::string childName) {
    return scene.CreateNode(std::move(childName), this);
}

Node* Node::Find(std::string_view nodeName) {
    if (name == nodeName) return this;
    for (const auto& child : children)
        if (Node* hit = child->Find(nodeName)) return hit;
    return nullptr;
}

bool Node::IsDescendantOf(const Node& other) const {
    for (const Node* n = this; n != nullptr; n = n->parent)
        if (n == &other) return true;
    return false;
}

void Node::Destroy() {
    if (destroyed) return;
    std::unique_ptr<Node> self = scene.Detach(*this);
    // Marking comes before Bury, which frees the subtree at once when no update is running; the
    // node must not be touched after that call.
    MarkDestroyed();
    scene.Bury(std::move(self));
}

void Node::MarkDestroyed() {
    destroyed = true;
    for (const auto& child : children)
        child->MarkDestroyed();
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n != nullptr; n = n->parent)
        if (!n->active) return false;
    return true;
}

Matrix4x4 Node::LocalToWorld() const {
    Matrix4x4 m = LocalMatrix();
    // Parents multiply on the left, so a point passes through the node's own matrix first and the
    // root's last.
    for (const Node* p = parent; p != nullptr; p = p->parent)
        m = p->LocalMatrix() * m;
    return m;
}

Vector3 Node::Position() const {
    return parent ? parent->TransformPoint(LocalPosition) : LocalPosition;
}

void Node::SetPosition(Vector3 world) {
    LocalPosition = parent ? parent->WorldToLocal().MultiplyPoint3x4(world) : world;
}

Quaternion Node::Rotation() const {
    Quaternion q = LocalRotation;
    for (const Node* p = parent; p != nullptr; p = p->parent)
        q = p->LocalRotation * q;
    return q;
}

void Node::SetRotation(Quaternion world) {
    // The parent's inverse goes on the left so that parent * local gives the world rotation back.
    LocalRotation = parent ? (Quaternion::Inverse(parent->Rotation()) * world).Normalized() : world;
}

Vector3 Node::LossyScale() const {
    Vector3 s = LocalScale;
    for (const Node* p = parent; p != nullptr; p = p->parent)
        s = Vector3::Scale(s, p->LocalScale);
    return s;
}

void Node::RemoveComponent(SceneComponent* component) {
    std::erase_if(components, [&](const auto& c) { return c.get() == component; });
}

}  // namespace engine
