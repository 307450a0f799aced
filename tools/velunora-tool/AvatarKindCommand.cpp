// velunora-tool avatar-kind FILE: loads a character file as the stage does and prints which avatar kind
// takes it and why (one line per kind tried), after a short summary of what the file holds.
#include <cstdio>

#include "avatars/CharacterLoader.h"
#include "avatars/VrmBridge.h"
#include "engine/core/Scheduler.h"
#include "engine/io/Files.h"
#include "engine/scene/AnimationPlayer.h"
#include "engine/scene/HumanoidRig.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"
#include "tools/velunora-tool/Command.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 1) throw tool::UsageError("expected one character file");
    std::vector<std::uint8_t> bytes = engine::Files::ReadBytes(args[0]);
    // Has to look at the bytes before they are moved into the loader below; the size is printed
    // before that for the same reason.
    bool vrm = tutor::VrmBridge::IsVrm(bytes);
    std::printf("%s: %zu bytes, %s\n", args[0].c_str(), bytes.size(), vrm ? "VRM" : "glTF binary (GLB)");

    // Declared before the loaded character, so it is destroyed after it.
    engine::Scene scene;
    auto load = tutor::CharacterLoader::LoadAsync(std::move(bytes), scene, args[0]);
    // Blocks until the asynchronous load has finished, driving it from this ordinary function.
    tutor::LoadedCharacter loaded = engine::RunSync(load);
    // Printed before the avatar check, so the reasons also appear when no kind takes the file.
    for (const std::string& reason : loaded.Reasons)
        std::printf("  %s\n", reason.c_str());
    if (!loaded.Avatar) {
        std::printf("no kind: %s\n", loaded.Warning.c_str());
        return 1;
    }
    // Totals over all skinned meshes found under the character: two meshes with 50 and 5 blend
    // shapes print as 2 meshes and 55 shapes.
    std::size_t shapes = 0, meshes = 0;
    for (engine::SkinnedMesh* smr : loaded.Character->GetComponentsInChildren<engine::SkinnedMesh>(true)) {
        shapes += std::size_t(smr->BlendShapeCount());
        ++meshes;
    }
    // A character may have no animation player or no humanoid rig. Both pointers are tested below,
    // and an absent one prints as 0 clips or 0 bones.
    auto* player = loaded.Character->GetComponentInChildren<engine::AnimationPlayer>(true);
    auto* rig = loaded.Character->GetComponentInChildren<engine::HumanoidRig>(true);
    std::printf("  skinned meshes: %zu, blend shapes: %zu, clips: %zu, humanoid bones: %zu\n", meshes, shapes,
                player ? player->ClipNames().size() : 0, rig ? rig->Bones().size() : 0);
    std::printf("kind: %s\n", loaded.Avatar->KindName());
    return 0;
}

const tool::Registration registration{"avatar-kind", "FILE",
                                      "which avatar kind drives a character file (GLB or VRM), and why", Run};

}  // namespace
