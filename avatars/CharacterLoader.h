// Loads a character file and picks the avatar kind that drives it, in the stage's order: a VRM goes to
// VrmAvatar; a plain GLB is offered to ArkitAvatar (a jawOpen shape), then BoneFaceAvatar (Head, Jaw and
// LowerLip bones), then GlbRobotAvatar (an "Idle" clip). Each attempt runs on its own new "Character"
// node, which is destroyed when the kind declines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avatars/IModelAvatar.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace tutor {

struct LoadedCharacter {
    engine::Node* Character =
        nullptr;  // the "Character" node holding avatar and model; null when none took it
    IModelAvatar* Avatar = nullptr;
    bool IsVrm = false;
    // When no kind accepted the model: the warning the stage logs (ending in the character's id).
    std::string Warning;
    // One line per kind tried: "ArkitAvatar: no jawOpen blend shape", …
    std::vector<std::string> Reasons;
};

class CharacterLoader {
  public:
    // Import errors (a corrupt file) fault the task; a model no kind accepts is destroyed and reported
    // in Warning. sceneGone: cancelled when the scene goes away (the task then ends cancelled).
    static engine::Task<LoadedCharacter> LoadAsync(std::vector<std::uint8_t> bytes, engine::Scene& scene,
                                                   std::string id, engine::CancellationToken sceneGone = {});
    // Tries the GLB kinds on an imported model (the model is destroyed when none accepts it).
    static LoadedCharacter AttachGlb(engine::Node& model, engine::Scene& scene, const std::string& id);
    static LoadedCharacter AttachVrm(engine::Node& model, engine::Scene& scene, const std::string& id);
};

}  // namespace tutor
