// velunora-tool stage [--character FILE] [--emotion NAME] [--state NAME] [--speak WAV] [--seconds S]
// [--zoom F] [--offscreen] [--size WxH] [--screenshot FILE]: puts a character on a stage as the app does (a
// camera framed by the avatar kind, the light, the primitive face when no file is given), sets its state and
// emotion, plays one clip on its voice, and runs the frames. Offscreen the sound is silent and time is
// the frame clock; the screenshot is taken after S seconds (default: half the clip, or 1.5 s).
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "avatars/CharacterLoader.h"
#include "avatars/SimpleFaceAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/HostApp.h"
#include "engine/host/HostOptions.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "plugin/WavFile.h"
#include "tools/velunora-tool/Command.h"

namespace {

// Puts one avatar in a scene with a camera and a light, runs it through a windowed or offscreen
// host, and stops at a time worked out beforehand. Run lets HostOptions take the arguments it
// knows and reads the rest itself, so a bad name given to ParseEmotion or ParseState becomes a
// usage error before a host is opened. The host and the audio mixer are opened before a clip is
// played, and the scene is handed to the renderer and the update list once it is filled. From then
// on StageApp watches the clock, takes the screenshot and ends the run.
tutor::Emotion ParseEmotion(const std::string& s) {
    static const std::pair<const char*, tutor::Emotion> names[] = {
        {"Neutral", tutor::Emotion::Neutral},         {"Happy", tutor::Emotion::Happy},
        {"Encouraging", tutor::Emotion::Encouraging}, {"Thinking", tutor::Emotion::Thinking},
        {"Surprised", tutor::Emotion::Surprised},     {"Concerned", tutor::Emotion::Concerned}};
    for (const auto& [name, e] : names)
        if (s == name) return e;
    throw tool::UsageError("unknown emotion " + s);
}

tutor::AvatarState ParseState(const std::string& s) {
    static const std::pair<const char*, tutor::AvatarState> names[] = {
        {"Idle", tutor::AvatarState::Idle},
        {"Listening", tutor::AvatarState::Listening},
        {"Thinking", tutor::AvatarState::Thinking},
        {"Speaking", tutor::AvatarState::Speaking}};
    for (const auto& [name, st] : names)
        if (s == name) return st;
    throw tool::UsageError("unknown state " + s);
}

// Run must set host before the loop starts, because Update dereferences it without a test. The
// time in until is in seconds on the same clock as Time::SinceStart.
struct StageApp : engine::HostApp {
    engine::SdlHost* host = nullptr;
    double until = 0;
    std::string screenshot;
    void Update() override {
        // Reaching the time exactly counts, so with --seconds 0 the first update already goes on
        // to the screenshot and the quit.
        if (engine::Time::SinceStart() < until) return;
        if (!screenshot.empty()) host->Screenshot(screenshot);
        host->Quit(0);
    }
};

int Run(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    engine::HostOptions hostOptions;
    try {
        hostOptions = engine::HostOptions::Parse(args, &rest);
    } catch (const std::invalid_argument& e) {
        // Host option errors are rethrown as usage errors, so they reach the user the same way as
        // errors in this command's own options.
        throw tool::UsageError(e.what());
    }
    // Only the exact pair 405 by 900 becomes a 540 square; 405 by 800, for example, stays as it
    // is.
    if (hostOptions.width == 405 && hostOptions.height == 900) hostOptions.width = hostOptions.height = 540;
    std::string character, wav, screenshot;
    std::optional<tutor::Emotion> emotion;
    std::optional<tutor::AvatarState> state;
    // A negative value stands for "not given"; zero and above override the clip-based time further
    // down.
    double seconds = -1;
    float zoom = 1;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Takes the argument after the current flag and moves i onto it, so the loop does not read
        // it as a flag. With "--zoom 2" at index 0 it returns "2" and leaves i at 1.
        auto value = [&]() -> std::string {
            if (i + 1 >= rest.size()) throw tool::UsageError(rest[i] + " needs a value");
            return rest[++i];
        };
        if (rest[i] == "--character") {
            character = value();
        } else if (rest[i] == "--emotion") {
            emotion = ParseEmotion(value());
        } else if (rest[i] == "--state") {
            state = ParseState(value());
        } else if (rest[i] == "--speak") {
            wav = value();
        } else if (rest[i] == "--seconds") {
            seconds = std::stod(value());
        } else if (rest[i] == "--zoom") {
            zoom = std::stof(value());
            // Written as a negation so that NaN is refused along with zero and negative numbers;
            // the factor is a divisor later.
            if (!(zoom > 0)) throw tool::UsageError("--zoom needs a positive factor");
        } else if (rest[i] == "--screenshot") {
            screenshot = value();
        } else {
            throw tool::UsageError("unknown argument " + rest[i]);
        }
    }

    engine::SdlHost host(hostOptions);
    host.Open();
    if (hostOptions.offscreen) {
        engine::AudioMixer::Main().UseHeadless();
    } else {
        engine::AudioMixer::Main().OpenDevice();
    }
    engine::Time::ResetFrameClock();

    engine::Scene scene;
    auto* camera = scene.CreateNode("Camera").AddComponent<engine::Camera>();
    camera->GetNode().LocalPosition = {0, 0, -4.8f};
    camera->BackgroundColor = {0.87f, 0.88f, 0.97f, 1};
    engine::Node& light = scene.CreateNode("Light");
    light.AddComponent<engine::Light>();
    light.LocalRotation = engine::Quaternion::Euler(25, -20, 0);

    tutor::IAvatar* avatar = nullptr;
    if (character.empty()) {
        avatar = scene.CreateNode("Avatar").AddComponent<tutor::SimpleFaceAvatar>();
    } else {
        auto load = tutor::CharacterLoader::LoadAsync(engine::Files::ReadBytes(character), scene, character);
        tutor::LoadedCharacter loaded = engine::RunSync(load);
        // A load without an avatar is the failure signal, and Warning carries the reason to the
        // user.
        if (!loaded.Avatar) throw std::runtime_error(loaded.Warning);
        loaded.Avatar->Frame(*camera);
        // Comes after Frame so that the factor works on the framed camera. A zoom of 2 halves the
        // angle, which makes the character look larger.
        camera->FieldOfView /= zoom;
        std::printf("%s: %s\n", character.c_str(), loaded.Avatar->KindName());
        avatar = loaded.Avatar;
    }

    double clipLength = 0;
    if (!wav.empty()) {
        tutor::plugin::WavAudio audio = tutor::plugin::WavFile::Read(wav);
        auto clip = engine::AudioClip::FromSamples(wav, audio.Samples, audio.SampleRate);
        // Read here because the clip is moved into the voice below and must not be used through
        // this variable afterwards.
        clipLength = clip->Length();
        // A clip makes Speaking the default state, but an explicit --state still wins.
        avatar->SetState(state.value_or(tutor::AvatarState::Speaking));
        if (emotion) avatar->SetEmotion(*emotion, 1);
        avatar->Voice()->Clip = std::move(clip);
        avatar->Voice()->Play();
    } else {
        avatar->SetState(state.value_or(tutor::AvatarState::Idle));
        if (emotion) avatar->SetEmotion(*emotion, 1);
    }

    engine::SceneRenderer pass(scene);
    host.GetRenderer().SetScenePass(&pass);
    host.AddSceneUpdate([&] { scene.Update(); });
    StageApp app;
    app.host = &host;
    app.screenshot = screenshot;
    // An explicit time comes first, then the clip, then 1.5 s. A 4 s clip runs 2 s offscreen, so
    // the picture falls in mid-speech, and 4 s in a window.
    app.until = seconds >= 0     ? seconds
                : clipLength > 0 ? (hostOptions.offscreen ? clipLength / 2 : clipLength)
                                 : 1.5;
    int rc = host.Run(app);
    // The host is declared before the scene and the pass, so it is destroyed after them. Clearing
    // the pointer keeps the renderer from holding a pass that is gone.
    host.GetRenderer().SetScenePass(nullptr);
    if (!screenshot.empty()) std::printf("screenshot: %s\n", screenshot.c_str());
    return rc;
}

const tool::Registration registration{
    "stage",
    "[--character FILE] [--emotion NAME] [--state NAME] [--speak WAV] [--seconds S] [--zoom F] [--offscreen] "
    "[--size WxH] [--screenshot FILE]",
    "a character on the stage speaking one clip, optionally rendered offscreen to a PNG", Run};

}  // namespace
