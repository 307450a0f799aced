// TutorApp: the stage — cameras, light, the primitive face and the orchestrator's avatar; the band of
// the screen it shares with the conversation screen; restoring and showing a character (the avatar
// kind chosen by CharacterLoader); and the catalogue operations of the character sheet.
#include "app/TutorApp.h"
#include "avatars/CharacterLoader.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/core/Log.h"
#include "engine/host/Host.h"
#include "engine/io/SettingsStore.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Node.h"
#include "ui/Strings.h"
#include "ui/Theme.h"

namespace tutor {

namespace {

// Stands in as the display name while the primitive face is on stage, and when a saved character
// has no stored name.
constexpr const char* kBuiltInName = "Vela";
constexpr const char* kBuiltInPersona = "Warm, patient and a little humorous.";

}  // namespace

// ==== the world ======================================================================================

void TutorApp::BuildWorld() {
    // The avatar camera doubles as the mark that the world is built: a second call would otherwise
    // add another background camera, face and scene update.
    if (stage.avatarCam != nullptr) return;
    engine::Camera* main = nullptr;
    // A camera already tagged "MainCamera" is reused, the last one found if there are several;
    // without one a new camera is made and given the tag.
    for (engine::Camera* c : world.FindAll<engine::Camera>(true))
        if (c->Tag == "MainCamera") main = c;
    if (main == nullptr) main = world.CreateNode("Camera").AddComponent<engine::Camera>();
    stage.avatarCam = main;
    main->Tag = "MainCamera";
    main->ClearFlags = engine::CameraClearFlags::SolidColor;
    main->Depth = 0;
    main->GetNode().LocalPosition = {0, 0, -4.8f};
    main->GetNode().LocalRotation = engine::Quaternion::Identity();
    // Off until ShowStage(true), which also sets the viewport.
    main->Enabled = false;

    stage.bgCam = world.CreateNode("BackgroundCamera").AddComponent<engine::Camera>();
    stage.bgCam->ClearFlags = engine::CameraClearFlags::SolidColor;
    // An empty mask draws no objects, so this camera only clears. Its depth of -10 puts it before
    // the avatar camera at 0, whose band leaves the rest of the screen uncovered.
    stage.bgCam->CullingMask = 0;
    stage.bgCam->Depth = -10;
    ApplyStageColors();

    if (world.FindAll<engine::Light>(true).empty()) {
        engine::Node& light = world.CreateNode("Light");
        light.LocalRotation = engine::Quaternion::Euler(25, -20, 0);
        light.AddComponent<engine::Light>();
    }

    // The orchestrator gets an avatar before any character file is read, and keeps this one when
    // no character can be loaded.
    engine::Node& face = world.CreateNode("Avatar");
    orchestrator.SetAvatar(face.AddComponent<SimpleFaceAvatar>());
    stage.avatarObject = &face;
    orchestrator.character.displayName = kBuiltInName;
    orchestrator.character.persona = kBuiltInPersona;

    if (host != nullptr) {
        // The callback holds this, so the id is kept for UnhookStage to remove it before the app
        // goes.
        stage.sceneUpdate = host->AddSceneUpdate([this] { world.Update(); });
        host->ShowScene(&world);
    }
}

// Each target is tested on its own, so the call also works before BuildWorld or without a host.
void TutorApp::ApplyStageColors() {
    if (stage.avatarCam != nullptr) stage.avatarCam->BackgroundColor = Theme::C("stage");
    if (stage.bgCam != nullptr) stage.bgCam->BackgroundColor = Theme::C("bg");
    if (host != nullptr) host->SetBackgroundColor(Theme::C("bg"));
}

void TutorApp::ShowStage(bool visible) {
    if (stage.avatarCam == nullptr) return;
    stage.avatarCam->Enabled = visible;
    if (visible) {
        const float ratio = Theme::Size().stageRatio;
        // The viewport is in fractions of the screen with y counted from the bottom, so the band
        // hangs from the top edge: a ratio of 0.4 gives y 0.6 and height 0.4. The ratio is read
        // again at each showing, which picks up a changed theme.
        stage.avatarCam->Viewport = {0, 1 - ratio, 1, ratio};
    }
}

void TutorApp::UnhookStage() {
    // An id of 0 means nothing is registered; it is reset below so that a second call removes
    // nothing.
    if (host != nullptr && stage.sceneUpdate != 0) host->RemoveSceneUpdate(stage.sceneUpdate);
    if (host != nullptr) host->ShowScene(nullptr);
    stage.sceneUpdate = 0;
}

// ==== characters on stage ============================================================================

CharacterManager& TutorApp::Chars() {
    // Start-up shows the first character before the client exists: a manager without one reads files
    // only, and is replaced once the client is there.
    if (!stage.chars || stage.charsSource->Client() != engines.api) {
        // The manager works on a reference to its source. The new source therefore stays in a
        // local until the new manager has replaced the old one, and only then is the old source
        // released. References returned earlier by Chars end here.
        auto source = std::make_unique<ApiCharacterSource>(engines.api);
        stage.chars = std::make_unique<CharacterManager>(*source);
        stage.charsSource = std::move(source);
    }
    return *stage.chars;
}

void TutorApp::AttachCharacter() {
    Spawn(AttachCharacterAsync(Lifetime()), "character");
}

engine::Task<void> TutorApp::AttachCharacterAsync(engine::CancellationToken ct) {
    engine::SettingsStore& s = Settings();
    // With nothing saved the id is "vela" and the built-in character is loaded directly. Any other
    // id is tried first with its saved details, and the built-in one follows only if that returns
    // false without a cancellation.
    const std::string id = s.GetText("character", "vela");
    if (id != "vela") {
        const bool shown = co_await ShowCharacter(
            id, s.GetText("character_name", kBuiltInName), s.GetText("character_persona", ""),
            static_cast<int>(s.GetInt("character_voice", -1)), s.GetInt("character_male", 0) == 1, ct);
        if (shown || ct.IsCancellationRequested()) co_return;
    }
    co_await ShowCharacter("vela", kBuiltInName, kBuiltInPersona, 1, false, ct);
}

// The strings are taken by value because the coroutine may outlive the caller's arguments. Until
// the avatar is handed over, a missing file, an unusable character or a failed load returns false
// and leaves the current avatar, name and settings as they were.
engine::Task<bool> TutorApp::ShowCharacter(std::string id, std::string name, std::string persona, int voice,
                                           bool male, engine::CancellationToken ct) {
    try {
        std::optional<std::vector<std::uint8_t>> bytes = Chars().Read(id);
        if (!bytes) co_return false;
        // The world goes with the app: its lifetime ends the import too.
        LoadedCharacter loaded =
            co_await CharacterLoader::LoadAsync(std::move(*bytes), world, id, Lifetime());
        // The import runs on the app's lifetime, so a cancellation by the caller is noticed only
        // here. The stage has not taken the imported node yet, so it is destroyed here.
        if (ct.IsCancellationRequested()) {
            if (loaded.Character != nullptr) loaded.Character->Destroy();
            co_return false;
        }
        if (loaded.Avatar == nullptr) {
            engine::Log::Warning(loaded.Warning);
            co_return false;
        }
        // Needs the avatar camera, so BuildWorld must have run.
        loaded.Avatar->Frame(*stage.avatarCam);

        // The orchestrator holds the new avatar before the old one's object goes.
        engine::Node* old = stage.avatarObject;
        orchestrator.SetAvatar(loaded.Avatar);
        stage.avatarObject = loaded.Character;
        if (old != nullptr) old->Destroy();

        stage.currentCharacter = id;
        orchestrator.character.displayName = name;
        Strings::Tutor = name;
        stage.defaultVoice = voice;
        engine::SettingsStore& s = Settings();
        // A speaker the learner chose for this character wins over its own. With voice 1 and a
        // stored "voice_vela" of 3, defaultVoice is 1 and currentVoice is 3.
        stage.currentVoice = static_cast<int>(s.GetInt("voice_" + id, voice));
        orchestrator.SetVoiceSpeaker(stage.currentVoice);
        orchestrator.SetVoiceMale(male);
        if (!persona.empty()) orchestrator.character.persona = persona;

        // AttachCharacterAsync reads these five keys at the next start. They are written only
        // after the handover, so a character that failed to load is never saved as the last one.
        // The voice stored here is the character's own; the learner's choice stays under its
        // "voice_" key.
        s.SetText("character", id);
        s.SetText("character_name", name);
        s.SetText("character_persona", persona);
        s.SetInt("character_voice", voice);
        s.SetInt("character_male", male ? 1 : 0);
        s.Save();
        if (conversationScreen) conversationScreen->RefreshTutorName();
        co_return true;
    } catch (const engine::OperationCanceled&) {
        // Passed on rather than turned into false, which AttachCharacterAsync would take as a
        // reason to load the built-in character.
        throw;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("character load failed: ") + e.what());
    }
    co_return false;
}

// ==== the catalogue ==================================================================================

engine::Task<void> TutorApp::RefreshCharacters(engine::CancellationToken ct) {
    try {
        std::vector<TutorCharacter> list = co_await engines.api->GetCharacters(ct);
        // Replaced only once the whole answer is there. References to entries of the old list end
        // here.
        stage.characters = std::move(list);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("characters: ") + e.what());
    }
}

engine::Task<engine::SpritePtr> TutorApp::CharacterThumb(const TutorCharacter& c) {
    return Chars().GetThumb(c);
}

bool TutorApp::CharacterInstalled(const TutorCharacter& c) {
    return Chars().IsInstalled(c);
}

engine::Task<void> TutorApp::DownloadCharacter(const TutorCharacter& c, std::function<void(float)> progress,
                                               engine::CancellationToken ct) {
    return Chars().Download(c, std::move(progress), ct);
}

engine::Task<bool> TutorApp::UseCharacter(const TutorCharacter& c, engine::CancellationToken ct) {
    // Only the gender "m" selects the male setting; any other value, an empty one included, does
    // not.
    return ShowCharacter(c.id, c.name, c.persona, c.voice, c.gender == "m", ct);
}

engine::Task<void> TutorApp::UnlockCharacter(TutorCharacter& c, engine::CancellationToken ct) {
    UnlockResponse response = co_await engines.api->UnlockCharacter(c.id, ct);
    // After a cancellation neither c nor the catalogue nor the balance is touched, even though the
    // server has already answered.
    if (ct.IsCancellationRequested()) co_return;
    c.unlocked = response.unlocked;
    // The sheet lists from the catalogue: it shows the character unlocked before the next refresh.
    for (TutorCharacter& entry : stage.characters)
        if (entry.id == c.id) entry.unlocked = response.unlocked;
    // The balance is the server's figure from the response; no price is subtracted here.
    SetBalance(response.balance);
}

}  // namespace tutor
