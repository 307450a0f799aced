// The base of everything that lives on a scene node: cameras, lights, renderers, animation players,
// audio sources, avatars. A node owns its components; a component never outlives its node.
#pragma once

namespace engine {

class Node;

class SceneComponent {
  public:
    explicit SceneComponent(Node& node) : node(node) {}
    virtual ~SceneComponent() = default;
    SceneComponent(const SceneComponent&) = delete;
    SceneComponent& operator=(const SceneComponent&) = delete;

    Node& GetNode() const { return node; }
    // Enabled and on a node that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Per-frame work, called by Scene::Update for components that are active and enabled (main thread).
    virtual void Update() {}

    bool Enabled = true;

  private:
    Node& node;
};

}  // namespace engine
