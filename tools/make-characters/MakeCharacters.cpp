// make-characters [--resources DIR] [--catalogue DIR]: writes the built-in character (DIR/Base_Female.glb
// and DIR/vela_thumb.png) and the server's character folder (the files, their thumbnails and
// catalogue.json). Thumbnails are rendered offscreen by the engine's own renderer, framed by the avatar
// kind that drives each character.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "avatars/CharacterLoader.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "engine/scene/Scene.h"
#include "tools/make-characters/Characters.h"

namespace {

// Side of the square thumbnail in pixels. The offscreen host and the rendered frame both use it,
// so the two sizes stay equal.
constexpr int ThumbSize = 256;

// Renders the character as the stage shows it (the kind's own framing), after a second of idle frames.
void Thumbnail(engine::SdlHost& host, const characters::CharacterFile& c, const std::filesystem::path& png) {
    engine::Scene scene;
    engine::Node& cameraNode = scene.CreateNode("Camera");
    auto* camera = cameraNode.AddComponent<engine::Camera>();
    camera->BackgroundColor = {0.87f, 0.88f, 0.97f, 1};
    engine::Node& light = scene.CreateNode("Light");
    light.AddComponent<engine::Light>();
    light.LocalRotation = engine::Quaternion::Euler(25, -20, 0);
    // The clock is reached through static calls and shared by all thumbnails of a run, so it is
    // reset before this scene starts advancing it.
    engine::Time::ResetFrameClock();
    // Loads from the bytes in memory, not from the file just written.
    auto task = tutor::CharacterLoader::LoadAsync(c.Bytes, scene, c.Id);
    tutor::LoadedCharacter loaded = engine::RunSync(task);
    if (!loaded.Avatar) throw std::runtime_error(c.Id + ": " + loaded.Warning);
    loaded.Avatar->Frame(*camera);
    loaded.Avatar->SetState(tutor::AvatarState::Idle);
    loaded.Avatar->SetEmotion(tutor::Emotion::Happy, 0.8f);
    // 45 steps of 1/60 s make 0.75 s of scene time. The step is fixed, so the pose does not depend
    // on how fast the machine renders.
    for (int i = 0; i < 45; ++i) {
        engine::Time::AdvanceFrame(1.0 / 60);
        scene.Update();
    }
    engine::SceneRenderer pass(scene);
    engine::Renderer& r = host.GetRenderer();
    r.SetScenePass(&pass);
    r.RenderFrame(ThumbSize, ThumbSize, camera->BackgroundColor, nullptr);
    // The renderer belongs to the host and outlives this call, while pass is a local, so its
    // pointer is taken back before pass is destroyed.
    r.SetScenePass(nullptr);
    r.Screenshot(png);
}

// Returns 0 on success and 2 for wrong usage; other failures leave as exceptions for main to
// report.
int Run(const std::vector<std::string>& args) {
    std::filesystem::path resources, catalogue;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option in last place has no value and falls through to the usage message. The next
        // argument is taken whatever it looks like: "--resources --catalogue x" reads
        // "--catalogue" as the directory and then rejects "x".
        if (args[i] == "--resources" && i + 1 < args.size()) {
            resources = args[++i];
        } else if (args[i] == "--catalogue" && i + 1 < args.size()) {
            catalogue = args[++i];
        } else {
            std::fprintf(stderr, "usage: make-characters [--resources DIR] [--catalogue DIR]\n");
            return 2;
        }
    }
    if (resources.empty() && catalogue.empty()) {
        std::fprintf(stderr, "usage: make-characters [--resources DIR] [--catalogue DIR]\n");
        return 2;
    }
    engine::HostOptions options;
    options.offscreen = true;
    options.width = ThumbSize;
    options.height = ThumbSize;
    // One host serves every thumbnail, and it is opened only after the arguments have been
    // accepted.
    engine::SdlHost host(options);
    host.Open();

    if (!resources.empty()) {
        engine::Files::CreateDirectories(resources);
        characters::CharacterFile vela = characters::MakeVela();
        engine::Files::WriteAtomic(resources / "Base_Female.glb", vela.Bytes);
        Thumbnail(host, vela, resources / "vela_thumb.png");
        std::printf("make-characters: %s (%zu bytes) and vela_thumb.png\n",
                    (resources / "Base_Female.glb").c_str(), vela.Bytes.size());
    }
    if (!catalogue.empty()) {
        engine::Files::CreateDirectories(catalogue);
        nlohmann::json entries = nlohmann::json::array();
        // All three characters are built before the first pass of the loop, and the list keeps
        // them alive until it ends.
        for (const characters::CharacterFile& c :
             {characters::MakeMika(), characters::MakeArman(), characters::MakeRobo()}) {
            engine::Files::WriteAtomic(catalogue / c.FileName, c.Bytes);
            std::string thumb = c.Id + "_thumb.png";
            Thumbnail(host, c, catalogue / thumb);
            // File and thumbnail are stored as bare names, relative to the folder that holds
            // catalogue.json.
            entries.push_back({{"id", c.Id},
                               {"name", c.Name},
                               {"tagline", c.Tagline},
                               {"persona", c.Persona},
                               {"file", c.FileName},
                               {"thumb_file", thumb},
                               {"price_credits", c.PriceCredits},
                               {"voice", c.Voice},
                               {"category", c.Category},
                               {"gender", c.Gender}});
            std::printf("make-characters: %s (%zu bytes)\n", (catalogue / c.FileName).c_str(),
                        c.Bytes.size());
        }
        // Written last, so the catalogue only names files that have already been written. If a
        // character fails to load, the exception skips this step and an earlier catalogue.json
        // stays in place.
        engine::Files::WriteAtomic(catalogue / "catalogue.json", entries.dump(2) + "\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // Exit code 1 means the work failed, which a calling script can tell from 2 for bad
        // arguments.
        std::fprintf(stderr, "make-characters: %s\n", e.what());
        return 1;
    }
}
