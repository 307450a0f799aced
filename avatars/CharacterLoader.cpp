/*
 * Turns a character file's bytes into a model in the scene and offers it to avatar kinds until one
 * accepts. LoadAsync imports the bytes and picks the VRM or GLB list; AttachVrm and AttachGlb
 * supply that list and the warning. Attach runs the trials and settles the model's fate: it stays
 * with the accepting avatar, or is destroyed when all decline or a trial throws.
 */
#include "avatars/CharacterLoader.h"

#include <functional>

#include "avatars/ArkitAvatar.h"
#include "avatars/BoneFaceAvatar.h"
#include "avatars/GlbRobotAvatar.h"
#include "avatars/VrmAvatar.h"
#include "avatars/VrmBridge.h"
#include "engine/scene/Scene.h"

namespace tutor {

namespace {

// accepts and declines are the phrases put after the kind's name in Reasons; add creates the
// avatar component on the node it is given.
struct Kind {
    const char* accepts;
    const char* declines;
    std::function<IModelAvatar*(engine::Node&)> add;
};

// The first kind to accept ends the search, so the order of kinds is a priority. After an empty
// result the caller must not use model again.
LoadedCharacter Attach(engine::Node& model, engine::Scene& scene, const std::vector<Kind>& kinds) {
    LoadedCharacter result;
    for (const Kind& kind : kinds) {
        engine::Node& character = scene.CreateNode("Character");
        IModelAvatar* avatar = kind.add(character);
        bool accepted = false;
        try {
            accepted = avatar->Init(model);
        } catch (...) {
            character.Destroy();
            // If Init had already parented the model to character, destroying that node may have
            // taken the model too, hence the check.
            if (!model.IsDestroyed()) model.Destroy();
            throw;
        }
        if (accepted) {
            result.Character = &character;
            result.Avatar = avatar;
            result.Reasons.push_back(std::string(avatar->KindName()) + ": " + kind.accepts);
            return result;
        }
        // Recorded before the node is destroyed, because KindName is called on the component that
        // lives there.
        result.Reasons.push_back(std::string(avatar->KindName()) + ": " + kind.declines);
        // The attempt may have taken the model under its node: give it back before destroying the node.
        model.SetParent(nullptr, false);
        character.Destroy();
    }
    model.Destroy();
    return result;
}

}  // namespace

LoadedCharacter CharacterLoader::AttachVrm(engine::Node& model, engine::Scene& scene, const std::string& id) {
    static const std::vector<Kind> kinds = {
        {"has the Fcl_MTH_A mouth shape", "no Fcl_MTH_A blend shape",
         [](engine::Node& n) -> IModelAvatar* { return n.AddComponent<VrmAvatar>(); }}};
    LoadedCharacter result = Attach(model, scene, kinds);
    // Set whether or not an avatar accepted, as it describes the file and not the outcome.
    result.IsVrm = true;
    if (!result.Avatar) result.Warning = "VRM has no usable face blendshapes: " + id;
    return result;
}

LoadedCharacter CharacterLoader::AttachGlb(engine::Node& model, engine::Scene& scene, const std::string& id) {
    // A model with both a jawOpen shape and the face bones goes to ArkitAvatar, which is asked
    // first.
    static const std::vector<Kind> kinds = {
        {"has a jawOpen blend shape", "no jawOpen blend shape",
         [](engine::Node& n) -> IModelAvatar* { return n.AddComponent<ArkitAvatar>(); }},
        {"has Head, Jaw and LowerLip bones", "not all of the Head, Jaw and LowerLip bones",
         [](engine::Node& n) -> IModelAvatar* { return n.AddComponent<BoneFaceAvatar>(); }},
        {"has an Idle animation clip", "no Idle animation clip",
         [](engine::Node& n) -> IModelAvatar* { return n.AddComponent<GlbRobotAvatar>(); }},
    };
    LoadedCharacter result = Attach(model, scene, kinds);
    if (!result.Avatar)
        result.Warning = "glTF has neither ARKit morphs, face bones nor an Idle animation: " + id;
    return result;
}

engine::Task<LoadedCharacter> CharacterLoader::LoadAsync(std::vector<std::uint8_t> bytes,
                                                         engine::Scene& scene, std::string id,
                                                         engine::CancellationToken sceneGone) {
    // The format must be read before bytes is moved into the importer on the next line.
    bool vrm = VrmBridge::IsVrm(bytes);
    engine::Task<engine::Node*> import = vrm ? VrmBridge::LoadAsync(std::move(bytes), scene, sceneGone)
                                             : VrmBridge::LoadGlbAsync(std::move(bytes), scene, sceneGone);
    // A failed import throws here, before any Character node has been created.
    engine::Node* model = co_await import;
    co_return vrm ? AttachVrm(*model, scene, id) : AttachGlb(*model, scene, id);
}

}  // namespace tutor
