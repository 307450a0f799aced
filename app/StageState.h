// StageState: what the stage keeps (Stage.cpp) — the two cameras, the node of the avatar the
// orchestrator speaks through, the character manager and the catalogue, the character on stage and its
// voices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ApiCharacterSource.h"
#include "avatars/CharacterManager.h"
#include "backend/Records.h"
#include "engine/host/Host.h"

namespace engine {
class Camera;
class Node;
}  // namespace engine

namespace tutor {

struct StageState {
    engine::Camera* avatarCam = nullptr;  // draws the stage band
    engine::Camera* bgCam = nullptr;      // clears the whole screen first
    // The scene object of the avatar the orchestrator holds: the primitive face's "Avatar" or a
    // "Character"; destroyed only after the next one is handed over.
    engine::Node* avatarObject = nullptr;
    engine::Host::HandlerId sceneUpdate = 0;

    // The client chars was made with, as its source; declared first, so that chars goes before it.
    std::unique_ptr<ApiCharacterSource> charsSource;
    std::unique_ptr<CharacterManager> chars;
    std::vector<TutorCharacter> characters;

    std::string currentCharacter = "vela";
    // The character's own speaker and the one in use (voice selection, Voices.cpp, changes the latter).
    int defaultVoice = 1;
    int currentVoice = 1;
};

}  // namespace tutor
