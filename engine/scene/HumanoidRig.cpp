/*
 * Resolves a bone name to its node, treating a null or destroyed node as unmapped.
 */
#include "engine/scene/HumanoidRig.h"

#include "engine/scene/Node.h"

namespace engine {

Node* HumanoidRig::GetBone(std::string_view bone) const {
    auto it = bones.find(bone);
    if (it == bones.end() || it->second == nullptr || it->second->IsDestroyed()) return nullptr;
    return it->second;
}

}  // namespace engine
