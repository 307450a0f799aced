// The conversation screen's per-frame cost: Tick plus the UI frame (layout and the draw-list build) with
// 100 transcript rows, idle and while listening (the level bars move), and the cost of appending one
// tutor sentence to a 200-row transcript with the layout it causes. Counters: layout calculations and
// placements per frame (0 for an idle frame). Run the release build:
//   build/release/bench/bench_conversation_screen
#include <benchmark/benchmark.h>

#include <memory>

#include "conversation/ConversationScreen.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace {

using tutor::ConvState;

// Stands in for the app with fixed answers and coroutines that finish without waiting, so no
// network, speech or audio work enters the timings.
struct Controller : tutor::ConversationController {
    // Takes ownership of the task, which keeps its coroutine alive until the controller is
    // destroyed; nothing here awaits it.
    void Spawn(engine::Task<void> task, std::string) override { tasks.push_back(std::move(task)); }
    engine::CancellationToken Lifetime() const override { return lifetime.Token(); }
    engine::Task<void> LeaveChat(engine::CancellationToken) override { co_return; }
    void StartVoiceTurn() override {}
    void StopListening() override {}
    void InterruptSpeech() override {}
    void SendTyped(const std::string&) override {}
    float MicLevel() const override { return 0.6f; }
    int CurrentVoice() const override { return 1; }
    engine::Task<void> SpeakAsync(std::string, float, engine::CancellationToken) override { co_return; }
    void SpeakWord(const std::string&) override {}
    tutor::ApiClient* Backend() override { return nullptr; }
    bool VoicePickerWorks() const override { return true; }
    bool QualityVoiceInstalled() const override { return true; }
    // A negative `chosen` means the default voice: SetVoice(3) makes this false, and ResetVoice
    // puts back -1.
    bool UsesDefaultVoice() override { return chosen < 0; }
    void SetVoice(int speaker) override { chosen = speaker; }
    void ResetVoice() override { chosen = -1; }
    engine::Task<void> PreviewVoice(int speaker, engine::CancellationToken) override {
        previews.push_back(speaker);
        co_return;
    }
    engine::Task<void> InstallStt(std::function<void(float)>, engine::CancellationToken) override {
        co_return;
    }
    engine::Task<void> InstallQualityVoice(std::function<void(float)>, engine::CancellationToken) override {
        co_return;
    }
    int chosen = -1;
    std::vector<int> previews;
    void OpenShop() override {}
    void FillCreditsPackage(tutor::PersianLabel*, tutor::PersianLabel*) override {}
    // No catalogue: the character sheet plays no part in the figures.
    const std::vector<tutor::TutorCharacter>& Characters() const override { return characters; }
    const std::string& CurrentCharacter() const override { return current; }
    int Minutes() const override { return 0; }
    engine::Task<void> RefreshCharacters(engine::CancellationToken) override { co_return; }
    bool CharacterInstalled(const tutor::TutorCharacter&) override { return false; }
    engine::Task<engine::SpritePtr> CharacterThumb(const tutor::TutorCharacter&) override {
        co_return nullptr;
    }
    engine::Task<void> UnlockCharacter(tutor::TutorCharacter&, engine::CancellationToken) override {
        co_return;
    }
    engine::Task<void> DownloadCharacter(const tutor::TutorCharacter&, std::function<void(float)>,
                                         engine::CancellationToken) override {
        co_return;
    }
    engine::Task<bool> UseCharacter(const tutor::TutorCharacter&, engine::CancellationToken) override {
        co_return false;
    }
    // Members rather than locals, because Characters and CurrentCharacter hand out references to
    // them.
    std::vector<tutor::TutorCharacter> characters;
    std::string current = "vela";

    // Declared before `tasks`, so the stored coroutines are destroyed while the cancellation
    // source still exists.
    engine::CancellationSource lifetime;
    std::vector<engine::Task<void>> tasks;
};

// The screen on a 405 × 900 canvas with `rows` rows: learner lines and two-sentence tutor replies.
struct Fixture {
    // One pass adds a learner line and a two-sentence reply, so 100 rows take 50 passes and an odd
    // count rounds down. FinishVela closes the reply before the next learner line.
    explicit Fixture(int rows) {
        ui.SetScreenSize(405, 900);
        engine::Canvas* canvas = ui.CreateCanvas("Canvas");
        // 405 / 360 and 900 / 800 are both 1.125, so width and height ask for the same scale.
        canvas->SetReferenceResolution({360, 800});
        canvas->SetMatchWidthOrHeight(0);
        screen = std::make_unique<tutor::ConversationScreen>(controller, &canvas->rectTransform(), 24, 0);
        for (int i = 0; i < rows / 2; ++i) {
            screen->AddUser("", true);
            screen->SetUserText("I goed to the market yesterday and buyed some apples.");
            screen->AddVelaSentence("Nice! You went to the market and bought some apples.");
            screen->AddVelaSentence("What else did you see there?");
            screen->FinishVela();
        }
        // Lays out and draws the new rows before a benchmark starts timing, so the first build is
        // not measured.
        Frame();
        Frame();
    }
    // The order matters: Tick changes the widgets, Update lays them out, and the draw list is then
    // built from the result of this same frame.
    void Frame() {
        screen->Tick(1.0f / 60);
        ui.Update(1.0f / 60);
        ui.BuildDrawList(list);
    }

    // Members are destroyed in reverse, so the screen goes before the controller and the UI it was
    // built on.
    engine::UiSystem ui;
    Controller controller;
    std::unique_ptr<tutor::ConversationScreen> screen;
    engine::DrawList list;
};

// Shared body of the three frame benchmarks. The two frames after SetState absorb the layout that
// the state change causes, leaving only the steady cost in the loop.
void Frames(benchmark::State& state, ConvState s) {
    Fixture f(static_cast<int>(state.range(0)));
    f.screen->SetState(s);
    f.Frame();
    f.Frame();
    long long calculations = 0, placements = 0;
    for (auto _ : state) {
        f.Frame();
        // Read after each frame, since the stats describe the last layout only. The sums become
        // averages below: 500 calculations over 1,000 frames show as 0.5.
        calculations += f.ui.lastLayoutStats().calculations;
        placements += f.ui.lastLayoutStats().placements;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["layout_calcs_per_frame"] = static_cast<double>(calculations) / frames;
    state.counters["placements_per_frame"] = static_cast<double>(placements) / frames;
}

void BM_IdleFrame(benchmark::State& state) {
    Frames(state, ConvState::Idle);
}
void BM_SpeakingFrame(benchmark::State& state) {
    Frames(state, ConvState::Speaking);
}
void BM_ListeningFrame(benchmark::State& state) {
    Frames(state, ConvState::Listening);
}

// Tick alone: it only recolours, rescales and sets preferred heights.
void BM_Tick(benchmark::State& state) {
    // The row count is fixed here because BM_Tick is registered without an Arg, so there is no
    // range(0) to read.
    Fixture f(100);
    f.screen->SetState(ConvState::Listening);
    for (auto _ : state)
        f.screen->Tick(1.0f / 60);
}

// The loop removes no rows: an iteration adds a learner line and a reply, so later iterations work
// on a longer transcript than the first.
void BM_AppendSentence(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Setup stays off the clock. ForceLayout settles the new learner line before timing
        // resumes, otherwise its layout would be charged to the sentence.
        state.PauseTiming();
        f.screen->FinishVela();
        f.screen->AddUser("", true);
        f.screen->SetUserText("ok");
        f.ui.ForceLayout();
        state.ResumeTiming();
        // The first sentence after a learner line, so the timed part includes starting a new
        // reply, not just extending one.
        f.screen->AddVelaSentence("That sounds lovely, tell me more about the apples you bought.");
        f.ui.ForceLayout();
        f.ui.BuildDrawList(f.list);
    }
}

BENCHMARK(BM_IdleFrame)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeakingFrame)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListeningFrame)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);
// A fixed 100 iterations limits how far the transcript grows; with an automatic count, the average
// would depend on how many iterations the library chose.
BENCHMARK(BM_AppendSentence)->Arg(200)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
