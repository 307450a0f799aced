#include "engine/scene/Scene.h"

#include <algorithm>

#include "engine/scene/Camera.h"

namespace engine {

Scene::~Scene() {
    roots.clear();
    graveyard.clear();
}

Node& Scene::CreateNode(std::string name, Node* parent) {
    auto node = std::make_unique<Node>(*this, std::move(name));
    Node& raw = *node;
    Attach(std::move(node), parent);
    return raw;
}

Node* Scene::Find(std::string_view name) const {
    for (const auto& root : roots)
        if (Node* hit = root->Find(name)) return hit;
    return nullptr;
}

void Scene::Update() {
    // The list is kept between frames so that a steady frame allocates nothing; an update started from
    // inside another one gets its own.
    std::vector<SceneComponent*> local;
    std::vector<SceneComponent*>& due = updating == 0 ? scratch : local;
    due.clear();
    for (const auto& root : roots)
        root->Collect<SceneComponent>(due, false);
    ++updating;
    for (SceneComponent* c : due) {
        // A component earlier in this update may have destroyed this one's node; its memory is still
        // alive in the graveyard, so asking is safe.
        if (c->IsActiveAndEnabled()) c->Update();
    }
    --updating;
    if (updating == 0) graveyard.clear();
}

std::vector<Camera*> Scene::ActiveCameras() const {
    std::vector<Camera*> cameras;
    for (Camera* c : FindAll<Camera>(false))
        if (c->Enabled) cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->Depth < b->Depth; });
    return cameras;
}

std::unique_ptr<Node> Scene::Detach(Node& node) {
    auto& siblings = node.parent ? node.parent->children : roots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == &node; });
    std::unique_ptr<Node> owned = std::move(*it);
    siblings.erase(it);
    node.parent = nullptr;
    return owned;
}

void Scene::Attach(std::unique_ptr<Node> node, Node* parent) {
    node->parent = parent;
    (parent ? parent->children : roots).push_back(std::move(node));
}

void Scene::Bury(std::unique_ptr<Node> node) {
    graveyard.push_back(std::move(node));
    if (updating == 0) graveyard.clear();
}

}  // namespace engine
