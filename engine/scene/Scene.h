// A 3-D scene: owns its root nodes, runs the per-frame update of every component, and frees destroyed
// nodes once no update is walking over them. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

class Camera;

class Scene {
  public:
    Scene() = default;
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new node under parent (null: a new root), at its parent's origin.
    Node& CreateNode(std::string name, Node* parent = nullptr);
    const std::vector<std::unique_ptr<Node>>& Roots() const { return roots; }
    // The first node of that name among all roots' subtrees (inactive included), or null.
    Node* Find(std::string_view name) const;

    // Calls Update on every active and enabled component, roots in order, each subtree depth-first.
    // Components added during the update run from the next one; destroyed ones are skipped.
    void Update();

    // Every component of type T in the scene.
    template <typename T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& root : roots)
            root->Collect<T>(out, includeInactive);
        return out;
    }
    // Enabled cameras on active nodes, ordered by depth (stable for equal depths).
    std::vector<Camera*> ActiveCameras() const;

  private:
    friend class Node;
    std::unique_ptr<Node> Detach(Node& node);
    void Attach(std::unique_ptr<Node> node, Node* parent);
    void Bury(std::unique_ptr<Node> node);

    std::vector<std::unique_ptr<Node>> roots;
    std::vector<std::unique_ptr<Node>> graveyard;
    std::vector<SceneComponent*> scratch;
    int updating = 0;
};

}  // namespace engine
