// Per-frame cost of one avatar of each kind while it speaks (its own update only, and the whole scene's
// frame with the model's animation), the CPU posing of the character's meshes that the 3-D pass does
// each frame, and the import time of each shipped character. Run the release build:
//   build/release/bench/avatars_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>

#include "avatars/ArkitAvatar.h"
#include "avatars/BlendshapeAvatar.h"
#include "avatars/BoneFaceAvatar.h"
#include "avatars/CharacterLoader.h"
#include "avatars/GlbRobotAvatar.h"
#include "avatars/SimpleFaceAvatar.h"
#include "avatars/VrmAvatar.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/scene/GltfImporter.h"
#include "engine/scene/Renderable.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SkinnedMesh.h"
#include "tools/make-characters/Characters.h"

namespace {

// Makes 20 s of sound at 16000 samples a second: a tone of about 229 Hz whose peak swings between
// 0.08 and 0.4 roughly every 0.56 s, so the loudness keeps changing.
std::shared_ptr<engine::AudioClip> Tone() {
    std::vector<float> samples(16000 * 20);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(float(i) * 0.09f) * (0.6f + 0.4f * std::sin(float(i) * 0.0007f));
    return engine::AudioClip::FromSamples("speech", samples, 16000);
}

// A speaking character on its own scene; frames advance the frame clock by 1/60 s.
struct Stage {
    // Declared before the scene, so it is there while the scene is built and is destroyed after
    // it.
    engine::LogCapture quiet;
    engine::Scene scene;
    tutor::IAvatar* avatar = nullptr;
    // The same object as avatar, seen as the component whose Update is timed. The cast gives null
    // for an avatar that is not a SceneComponent, so whatever RunUpdates is given must be one.
    engine::SceneComponent* component = nullptr;

    // RunSync waits for the load to finish, so loading is done before the timed loop begins.
    explicit Stage(const std::vector<std::uint8_t>& bytes) {
        Start();
        auto task = tutor::CharacterLoader::LoadAsync(bytes, scene, "bench");
        tutor::LoadedCharacter loaded = engine::RunSync(task);
        avatar = loaded.Avatar;
        component = dynamic_cast<engine::SceneComponent*>(loaded.Avatar);
        Speak();
    }
    // For avatars that are not loaded from a character file: make must build the avatar in the
    // scene it is given and return a non-null pointer, since Speak uses it at once.
    explicit Stage(const std::function<tutor::IAvatar*(engine::Scene&)>& make) {
        Start();
        avatar = make(scene);
        component = dynamic_cast<engine::SceneComponent*>(avatar);
        Speak();
    }
    // The mixer and the frame clock are reached through static calls and shared by all stages, so
    // they are set up before the avatar exists and no stage starts on the clock of the one before.
    void Start() {
        engine::AudioMixer::Main().UseHeadless();
        engine::Time::ResetFrameClock();
    }
    void Speak() {
        avatar->SetState(tutor::AvatarState::Speaking);
        avatar->SetEmotion(tutor::Emotion::Happy, 1);
        avatar->Voice()->Clip = Tone();
        // The clip covers 1200 frames of 1/60 s; without the loop, iterations after that would
        // measure an avatar with no sound playing.
        avatar->Voice()->Loop = true;  // a benchmark runs for many minutes of frame clock
        avatar->Voice()->Play();
    }
};

// The first call builds all four characters, whichever is asked for, and later calls return the
// same objects. The benchmarks call it before their timed loop, so this work stays out of the
// figures. An id that matches none of the first three gives robo.
const characters::CharacterFile& Shipped(const std::string& id) {
    static const characters::CharacterFile vela = characters::MakeVela(), mika = characters::MakeMika(),
                                           arman = characters::MakeArman(), robo = characters::MakeRobo();
    return id == "vela" ? vela : id == "mika" ? mika : id == "arman" ? arman : robo;
}

// Calls Update on the avatar alone; other components in the scene do not run. The clock moves by a
// fixed step, so the animation does not depend on how fast the machine gets through the
// iterations.
void RunUpdates(benchmark::State& state, Stage& stage) {
    for (auto _ : state) {
        engine::Time::AdvanceFrame(1.0 / 60);
        stage.component->Update();
    }
}

// The benchmark does not choose the avatar class itself: it measures whatever LoadAsync returns
// for these bytes. The next three work the same way.
void BM_Update_ArkitAvatar_Vela(benchmark::State& state) {
    Stage stage(Shipped("vela").Bytes);
    RunUpdates(state, stage);
}
void BM_Update_VrmAvatar_Mika(benchmark::State& state) {
    Stage stage(Shipped("mika").Bytes);
    RunUpdates(state, stage);
}
void BM_Update_BoneFaceAvatar_Arman(benchmark::State& state) {
    Stage stage(Shipped("arman").Bytes);
    RunUpdates(state, stage);
}
void BM_Update_GlbRobotAvatar_Robo(benchmark::State& state) {
    Stage stage(Shipped("robo").Bytes);
    RunUpdates(state, stage);
}
void BM_Update_SimpleFaceAvatar(benchmark::State& state) {
    Stage stage(
        [](engine::Scene& s) { return s.CreateNode("Avatar").AddComponent<tutor::SimpleFaceAvatar>(); });
    RunUpdates(state, stage);
}
// The model is imported into a scene of its own that is never updated. That scene is declared
// before the stage, so the face and head handed to the avatar outlive it.
void BM_Update_BlendshapeAvatar_VelaFace(benchmark::State& state) {
    engine::LogCapture quiet;
    engine::Scene models;
    engine::Node* vela = engine::GltfImporter::Import(Shipped("vela").Bytes, models, {.Name = "vela.glb"});
    engine::SkinnedMesh* face = vela->Find("Head_Mesh")->GetComponent<engine::SkinnedMesh>();
    auto profile = std::make_shared<tutor::CharacterProfile>();
    // Speak sets Happy on every stage, so the profile needs an entry for that emotion if the
    // measured updates are to have an expression to apply.
    profile->expressions = {
        {tutor::Emotion::Happy, {{"mouthSmileLeft", 70}, {"mouthSmileRight", 70}, {"cheekSquintLeft", 30}}}};
    Stage stage([&](engine::Scene& s) {
        engine::Node& n = s.CreateNode("Authored");
        auto* voice = n.AddComponent<engine::AudioSource>();
        return n.AddComponent<tutor::BlendshapeAvatar>(profile, *face, *voice, vela->Find("Head"));
    });
    RunUpdates(state, stage);
}

// The whole frame of the stage's scene: the avatar plus the model's own components (the robot's clips).
void BM_SceneFrame(benchmark::State& state, const char* id) {
    Stage stage(Shipped(id).Bytes);
    for (auto _ : state) {
        engine::Time::AdvanceFrame(1.0 / 60);
        stage.scene.Update();
    }
}

// What the 3-D pass does on the CPU each frame: blend shapes and skinning of every renderer.
void BM_PoseMeshes(benchmark::State& state, const char* id) {
    // Neither the clock nor the scene advances in the loop, so each iteration poses the same
    // moment. The two vectors live outside it so that their storage can be reused.
    Stage stage(Shipped(id).Bytes);
    auto renderers = stage.scene.FindAll<engine::Renderable>();
    std::vector<engine::Vector3> p, n;
    std::size_t vertices = 0;
    for (auto _ : state) {
        // Starts again each iteration, so the counter reports the vertices of one frame: renderers
        // of 1000 and 500 vertices give 1500, however many iterations run.
        vertices = 0;
        for (engine::Renderable* r : renderers) {
            r->WorldVertices(p, n);
            vertices += p.size();
        }
        benchmark::DoNotOptimize(p.data());
    }
    state.counters["vertices"] = double(vertices);
}

void BM_Import(benchmark::State& state, const char* id) {
    const characters::CharacterFile& c = Shipped(id);
    engine::LogCapture quiet;
    for (auto _ : state) {
        // A fresh scene each time keeps imported models from piling up; destroying it at the end
        // of the iteration is part of the measured time.
        engine::Scene scene;
        benchmark::DoNotOptimize(engine::GltfImporter::Import(c.Bytes, scene, {.Name = c.FileName}));
    }
    // Decimal megabytes: a file of 2,500,000 bytes shows as 2.5.
    state.counters["MB"] = double(c.Bytes.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_Update_ArkitAvatar_Vela)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_VrmAvatar_Mika)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_BoneFaceAvatar_Arman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_GlbRobotAvatar_Robo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_SimpleFaceAvatar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_BlendshapeAvatar_VelaFace)->Unit(benchmark::kMicrosecond);
// The second argument becomes the suffix of the reported name, as in BM_SceneFrame/vela, and the
// third is the id passed to the function; keep the two in step.
BENCHMARK_CAPTURE(BM_SceneFrame, vela, "vela")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame, mika, "mika")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame, arman, "arman")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SceneFrame, robo, "robo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseMeshes, vela, "vela")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseMeshes, mika, "mika")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseMeshes, arman, "arman")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseMeshes, robo, "robo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Import, vela, "vela")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, mika, "mika")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, arman, "arman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, robo, "robo")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
