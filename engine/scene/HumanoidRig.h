// The humanoid bone map of a model (from a VRM file's humanoid extension): which node plays which
// body part. Bone names are the VRM ones with a capital first letter: "Hips", "Head", "LeftEye",
// "LeftUpperArm", "RightLowerArm", …
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/scene/SceneComponent.h"

namespace engine {

class Node;

class HumanoidRig : public SceneComponent {
  public:
    using SceneComponent::SceneComponent;

    // The node mapped to bone, or null.
    Node* GetBone(std::string_view bone) const;
    void SetBone(std::string bone, Node* node) { bones[std::move(bone)] = node; }
    // A rig is humanoid once it maps at least hips and head.
    bool IsHuman() const { return GetBone("Hips") != nullptr && GetBone("Head") != nullptr; }
    // The node at the top of the rig: the one that carries this map.
    Node& Root() const { return GetNode(); }
    const std::map<std::string, Node*, std::less<>>& Bones() const { return bones; }

  private:
    std::map<std::string, Node*, std::less<>> bones;
};

}  // namespace engine
