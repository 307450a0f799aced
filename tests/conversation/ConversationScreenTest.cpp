// The conversation screen on a windowless host: the dock for two insets, the state table, the toast,
// captions, the credit chip, clearing, typing, the transcript's bubbles and corrections, and the
// look-up card against a scripted backend (its answers delayed where the order matters).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "backend/ApiClient.h"
#include "backend/Errors.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

using namespace tutor;
using engine::RectTransform;
using velunora::testing::ScriptedServer;
using namespace std::chrono_literals;

namespace {

// The controller as the screen sees it: every call recorded, the level and voice set by the test.
struct FakeController : ConversationController {
    // The token is cancelled before any member goes, so tasks that are still suspended are
    // destroyed with their lifetime already ended. The tasks vector is declared after the source
    // and is therefore destroyed before it.
    ~FakeController() override { lifetime.Cancel(); }
    // Takes ownership of the task. Finished ones are dropped on the next call rather than when
    // they end, so the vector holds the running tasks plus those that ended since the last Spawn;
    // the last rebuild test walks it to see that everything has run out.
    void Spawn(engine::Task<void> task, std::string flow) override {
        std::erase_if(tasks, [](const engine::Task<void>& t) { return t.IsDone(); });
        flows.push_back(flow);
        tasks.push_back(std::move(task));
    }
    engine::CancellationToken Lifetime() const override { return lifetime.Token(); }
    engine::Task<void> LeaveChat(engine::CancellationToken) override {
        calls.push_back("LeaveChat");
        co_return;
    }
    void StartVoiceTurn() override { calls.push_back("StartVoiceTurn"); }
    void StopListening() override { calls.push_back("StopListening"); }
    void InterruptSpeech() override { calls.push_back("InterruptSpeech"); }
    void SendTyped(const std::string& text) override { calls.push_back("SendTyped " + text); }
    float MicLevel() const override { return level; }
    int CurrentVoice() const override { return voice; }
    // Records the speed through std::to_string, which writes six decimals: 0.75 appears in calls
    // as "0.750000", and the tests compare against that form.
    engine::Task<void> SpeakAsync(std::string text, float speed, engine::CancellationToken) override {
        calls.push_back("SpeakAsync " + text + " " + std::to_string(speed));
        // Three frames of pretended speech give a test time to see the chip in its playing state
        // before the task ends.
        for (int i = 0; i < 3; ++i)
            co_await engine::NextFrame();
    }
    void SpeakWord(const std::string& word) override { calls.push_back("SpeakWord " + word); }
    ApiClient* Backend() override { return api; }
    bool VoicePickerWorks() const override { return true; }
    bool QualityVoiceInstalled() const override { return quality; }
    bool quality = true;
    // A negative chosen means that the character's own voice is in use. SetVoice and ResetVoice
    // keep chosen and voice in step, so the screen can ask for either.
    bool UsesDefaultVoice() override { return chosen < 0; }
    void SetVoice(int speaker) override {
        chosen = speaker;
        voice = speaker;
    }
    // The character's own voice is speaker 1 here. A preview after the reset must therefore ask
    // for 1 and not for the -1 held in chosen.
    void ResetVoice() override {
        chosen = -1;
        voice = 1;
    }
    engine::Task<void> PreviewVoice(int speaker, engine::CancellationToken) override {
        previews.push_back(speaker);
        co_return;
    }
    // A download that reports what the test hands to install.progress and ends when the test sets
    // install.done (or fails with install.failure), unless cancelled first.
    engine::Task<void> InstallStt(std::function<void(float)> progress,
                                  engine::CancellationToken ct) override {
        calls.push_back("InstallStt");
        co_await install.Run(std::move(progress), ct);
    }
    engine::Task<void> InstallQualityVoice(std::function<void(float)> progress,
                                           engine::CancellationToken ct) override {
        calls.push_back("InstallQualityVoice");
        co_await install.Run(std::move(progress), ct);
    }
    // One set of switches shared by both downloads. Run clears cancelled but leaves done and
    // failure as the test set them, so a test that starts a second download after a finished one
    // has to put done back to false, or the loop is never entered and the download ends at once.
    struct Install {
        engine::Task<void> Run(std::function<void(float)> report, engine::CancellationToken ct) {
            // The callback is kept after Run has ended, which lets a test send a progress report
            // when the sheet that asked for it is already closed.
            progress = std::move(report);
            cancelled = false;
            while (!done) {
                // Looked at once per frame and ahead of failure, so a cancelled run ends as
                // cancelled even if a failure is set too. Once done is set the loop is left
                // without looking at either.
                if (ct.IsCancellationRequested()) {
                    cancelled = true;
                    throw engine::OperationCanceled();
                }
                if (!failure.empty()) throw std::runtime_error(failure);
                co_await engine::NextFrame();
            }
        }
        std::function<void(float)> progress;
        bool done = false, cancelled = false;
        std::string failure;
    } install;
    int chosen = -1;
    std::vector<int> previews;
    void OpenShop() override { calls.push_back("OpenShop"); }
    // Keeps the two label pointers without writing into them, so what a test reads from the name
    // label is the screen's own text. The labels belong to the sheet and are valid only while it
    // is drawn.
    void FillCreditsPackage(PersianLabel* name, PersianLabel* price) override {
        calls.push_back("FillCreditsPackage");
        filled = {name, price};
    }

    // The character sheet's side: the catalogue and the minutes set by the test; an unlock fails with
    // unlockError when it is set; a download takes downloadFrames frames, reporting progress on each,
    // and fails at its end when downloadFails; UseCharacter answers useResult.
    const std::vector<TutorCharacter>& Characters() const override { return characters; }
    const std::string& CurrentCharacter() const override { return currentCharacter; }
    int Minutes() const override { return minutes; }
    engine::Task<void> RefreshCharacters(engine::CancellationToken) override { co_return; }
    bool CharacterInstalled(const TutorCharacter& c) override { return installed.contains(c.id); }
    engine::Task<engine::SpritePtr> CharacterThumb(const TutorCharacter&) override { co_return nullptr; }
    // The frame comes before either outcome, so the caller really suspends on success and on
    // failure. The character is marked unlocked only when no error is set; minutes is left as it
    // was.
    engine::Task<void> UnlockCharacter(TutorCharacter& c, engine::CancellationToken) override {
        co_await engine::NextFrame();
        if (unlockError) std::rethrow_exception(unlockError);
        c.unlocked = true;
    }
    // Each round waits a frame, checks the token and then reports, so no report follows a
    // cancellation. With the default of two frames the reports are 0.5 and 1. A failure comes
    // after the report of 1 but before the id is inserted, so a failed download never counts as
    // installed.
    engine::Task<void> DownloadCharacter(const TutorCharacter& c, std::function<void(float)> progress,
                                         engine::CancellationToken ct) override {
        for (int i = 1; i <= downloadFrames; ++i) {
            co_await engine::NextFrame();
            ct.ThrowIfCancellationRequested();
            progress(static_cast<float>(i) / static_cast<float>(downloadFrames));
        }
        if (downloadFails) throw std::runtime_error("download failed (500)");
        installed.insert(c.id);
    }
    // The id is noted before the wait, so used shows the attempt even when the answer is false.
    // The current character is not changed here.
    engine::Task<bool> UseCharacter(const TutorCharacter& c, engine::CancellationToken) override {
        used.push_back(c.id);
        co_await engine::NextFrame();
        co_return useResult;
    }
    std::vector<TutorCharacter> characters;
    std::string currentCharacter = "vela";
    int minutes = 0;
    std::set<std::string> installed;
    // Holding the exception itself, not a message, lets one switch produce different types: the
    // screen answers a lack of credit with another note than a general failure.
    std::exception_ptr unlockError;
    int downloadFrames = 2;
    bool downloadFails = false;
    bool useResult = true;
    std::vector<std::string> used;

    engine::CancellationSource lifetime;
    std::vector<engine::Task<void>> tasks;
    std::vector<std::string> flows;
    std::vector<std::string> calls;
    float level = 0;
    int voice = 2;
    ApiClient* api = nullptr;
    std::pair<PersianLabel*, PersianLabel*> filled{};
};

// Runs the real screen and the real API client between a fake controller and a scripted server, on
// a host without a window. Frames advance only when a test steps them, while the server answers in
// real time; that is why there are both Step and StepUntil.
class ScreenTest : public ::testing::Test {
  protected:
    // Theme and tutor name are static and outlive a test: one test loads the light theme and
    // another names the tutor Nova. Both are put back before the first screen is built, because
    // the screen draws from them. Every test starts with a screen for a bottom inset of 0.
    ScreenTest() {
        engine::DataDir::Set(dir.Path());
        Theme::Unload();
        Strings::Tutor = "Vela";
        api.Token = "token";
        controller.api = &api;
        canvas = host.Ui().CreateCanvas("Canvas");
        canvas->SetReferenceResolution({360, 800});
        canvas->SetMatchWidthOrHeight(0);
        parent = UiKit::Obj("UiRoot", &canvas->rectTransform());
        UiKit::Stretch(parent);
        Make(0);
    }
    // The screen goes first, while the controller, the parent node and the host it uses still
    // exist. The frame after it lets the host deal with what the screen released.
    ~ScreenTest() override {
        screen.reset();
        host.Step();
        Theme::Unload();
    }

    // Replaces the screen with one for another bottom inset; the top inset stays 24. The explicit
    // reset matters: a plain assignment would construct the new screen under the same parent
    // before destroying the old one, and path look-ups could then meet two of them.
    void Make(int bottomInset) {
        screen.reset();
        screen = std::make_unique<ConversationScreen>(controller, parent, 24, bottomInset);
        Settle();
    }
    // Frames with the screen ticking, as the controller runs it.
    void Step(int frames = 1) {
        // The screen ticks before the host's frame, so what a tick changes is laid out in the same
        // frame. The time passed on is the host's frame length, so with SetFrameDelta(0.1) ten
        // steps make one second of screen time.
        for (int i = 0; i < frames; ++i) {
            screen->Tick(static_cast<float>(host.FrameDeltaSeconds()));
            host.Step();
        }
    }
    // Three frames cover the short waits of the fake controller and leave layout finished, so that
    // sizes and child counts can be read afterwards.
    void Settle() { Step(3); }
    // Frames until done() holds, on the real clock too (the scripted server answers in real time).
    bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        // The limit is measured on the real clock, since frames run far faster than the time they
        // stand for. The condition is tested before the first frame, so one that already holds
        // costs no step.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            Step();
            // Gives the server time to answer instead of running frames in a tight loop.
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Paths need not begin at the root: "Dock/Voice" and "Conversation/Dock" both work. No match
    // gives nullptr, which tests use to show that a node is gone.
    RectTransform* Find(std::string_view path) { return host.Ui().Find(path); }
    // Sends press and release in separate frames, so a tap costs two frames and its handler has
    // run on return. The point is worked out before the press; a node that moves in between is
    // released at its old place. A failed ASSERT here leaves only Tap, and the calling test goes
    // on.
    void Tap(RectTransform* node) {
        ASSERT_NE(node, nullptr);
        // A hidden node still has a rectangle, so without this check the tap could land on
        // whatever is drawn at that point.
        ASSERT_TRUE(node->activeInHierarchy()) << node->Path();
        const engine::Vector2 at = host.Ui().ScreenRect(*node).Center();
        host.QueueInput({engine::InputKind::PointerDown, at});
        Step();
        host.QueueInput({engine::InputKind::PointerUp, at});
        Step();
    }
    static std::string LabelText(RectTransform* node) {
        if (node == nullptr) return "<none>";
        auto* label = node->GetComponent<PersianLabel>();
        if (label == nullptr) label = node->Find("Label")->GetComponent<PersianLabel>();
        return label->Value();
    }
    static engine::Color ColorOf(RectTransform* node) { return node->GetComponent<engine::Graphic>()->color; }
    // Leaves alpha out, because the tests check it separately where it matters, as for the dimmed
    // microphone or an unmarked word.
    static bool SameRgb(engine::Color a, engine::Color b) {
        return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f;
    }
    RectTransform* Content() { return Find("Conversation/List/Scroll/Viewport/Content"); }
    // The words of the n-th word flow under node, in order.
    static std::vector<RectTransform*> Words(RectTransform* flow) {
        std::vector<RectTransform*> words;
        for (int i = 0; i < flow->childCount(); ++i)
            if (!flow->GetChild(i)->IsBeingDestroyed()) words.push_back(flow->GetChild(i));
        return words;
    }
    static std::string WordText(RectTransform* word) {
        return word->Find("Text")->GetComponent<engine::Text>()->text();
    }
    // Each answer names the word "x", so a card that shows "Hello" took the word from the tap and
    // not from the server. The meaning is pasted into the JSON as it is and must contain no quotes
    // or backslashes.
    void ScriptLookup(const std::string& meaning, std::chrono::milliseconds delay = 0ms) {
        server.Script("POST", "/vocab/lookup",
                      {.Headers = {{"Content-Type", "application/json"}},
                       .Chunks = {R"({"word":"x","meaning_fa":")" + meaning + R"("})"},
                       .Pause = delay});
    }

    // The order of these members matters, because they are destroyed from last to first: the
    // screen before the host and the controller it refers to, the controller before the client it
    // points to, and the client before its server. The client also reads the server's address
    // while it is constructed.
    velunora::testing::TempDir dir;
    ScriptedServer server;
    ApiClient api{server.Url()};
    FakeController controller;
    engine::TestHost host;
    // The canvas and the parent node belong to the host; the fixture only borrows them.
    engine::Canvas* canvas = nullptr;
    RectTransform* parent = nullptr;
    std::unique_ptr<ConversationScreen> screen;
};

}  // namespace

// ==== the screen ======================================================================================

TEST_F(ScreenTest, DockHeightAndPaddingFollowTheBottomInset) {
    struct Case {
        int inset;
        float height;
        int padding;
    };
    // The dock is 164 plus its padding, and the padding is the inset but at least 24: insets 0 and
    // 24 both give 164 + 24 = 188, and 30 gives 164 + 30 = 194. The case of 24 pins the boundary.
    for (const Case& c : {Case{0, 188, 24}, Case{24, 188, 24}, Case{30, 194, 30}}) {
        SCOPED_TRACE(c.inset);
        Make(c.inset);
        EXPECT_FLOAT_EQ(screen->DockHeight(), c.height);
        EXPECT_FLOAT_EQ(Find("Conversation/Dock")->rect().height, c.height);
        EXPECT_EQ(
            Find("Conversation/Dock/Voice")->GetComponent<engine::VerticalLayoutGroup>()->padding().bottom,
            c.padding);
        // The typing row is hidden at this point but needs the same padding, or its content would
        // shift when the dock changes rows.
        EXPECT_EQ(
            Find("Conversation/Dock/Typing")->GetComponent<engine::VerticalLayoutGroup>()->padding().bottom,
            c.padding);
        // The list ends where the dock begins.
        EXPECT_FLOAT_EQ(Find("Conversation/List")->offsetMin().y, c.height);
    }
}

// One row per state, all on the same screen, so each state also has to undo what the one before it
// set. Speaking, for example, comes after Thinking and must bring the fill back from 0.6 to full
// alpha and swap the dots for the icon again.
TEST_F(ScreenTest, EveryStateShowsItsRowOfTheTable) {
    struct Row {
        ConvState state;
        const char* status;
        const char* dot;
        const char* title;
        const char* body;
        bool bars;
        const char* fill;
        float alpha;
        bool border;
        const char* icon;
        float iconSize;
        const char* iconColor;
        bool rings;
        bool dots;
    };
    // NoHear has the title and status of Idle but a warning dot and a hint of its own. Typing
    // expects the voice row in its Idle look, although that row is hidden then.
    const Row rows[] = {
        {ConvState::Idle, "conv.status_ready", "text2", "conv.talk", "conv.talk_hint", false, "primary", 1,
         false, "ic_mic", 40, "onPrimary", false, false},
        {ConvState::Listening, "conv.status_listening", "primary", "conv.listening", "conv.listening_hint",
         true, "primary", 1, false, "ic_stop_fill", 36, "onPrimary", true, false},
        {ConvState::Thinking, "conv.status_thinking", "accent", "conv.thinking", "conv.thinking_hint", false,
         "surface2", 0.6f, false, "ic_mic", 40, "onPrimary", false, true},
        {ConvState::Speaking, "conv.status_speaking", "primary", "conv.speaking", "conv.speaking_hint", false,
         "surface2", 1, true, "ic_mic", 40, "primary", false, false},
        {ConvState::Interrupted, "conv.status_waiting", "text2", "conv.your_turn", "conv.your_turn_hint",
         false, "primary", 1, false, "ic_mic", 40, "onPrimary", false, false},
        {ConvState::NoHear, "conv.status_ready", "warning", "conv.talk", "conv.no_speech_hint", false,
         "primary", 1, false, "ic_mic", 40, "onPrimary", false, false},
        {ConvState::Typing, "conv.status_ready", "text2", "conv.talk", "conv.talk_hint", false, "primary", 1,
         false, "ic_mic", 40, "onPrimary", false, false},
    };
    // Fetched once for the whole table: a state change restyles the microphone and does not build
    // a new one.
    RectTransform* mic = Find("Dock/Voice/Buttons/Mic");
    for (const Row& r : rows) {
        SCOPED_TRACE(ToString(r.state));
        screen->SetState(r.state);
        Step();
        EXPECT_EQ(screen->State(), r.state);
        // activeSelf reads a node's own flag whatever its parents do. The checks on the microphone
        // and the bars therefore hold for Typing as well, when the whole voice row is off.
        EXPECT_EQ(Find("Dock/Voice")->activeSelf(), r.state != ConvState::Typing);
        EXPECT_EQ(Find("Dock/Typing")->activeSelf(), r.state == ConvState::Typing);
        EXPECT_EQ(LabelText(Find("Conversation/Status")), Strings::T(r.status));
        EXPECT_TRUE(SameRgb(ColorOf(Find("Conversation/Status/Dot")), Theme::C(r.dot)));
        RectTransform* hint = Find("Dock/Voice/Hint");
        // Title and body are found by position, so a node inserted ahead of them in Hint breaks
        // these two lines.
        EXPECT_EQ(hint->GetChild(1)->GetComponent<PersianLabel>()->Value(), Strings::T(r.title));
        EXPECT_EQ(hint->GetChild(2)->GetComponent<PersianLabel>()->Value(), Strings::T(r.body));
        EXPECT_EQ(Find("Hint/Bars")->activeSelf(), r.bars);
        const engine::Color fill = ColorOf(mic->Find("Fill"));
        EXPECT_TRUE(SameRgb(fill, Theme::C(r.fill)));
        // Checked apart from the colour because SameRgb ignores alpha; Thinking is the state with
        // a dimmed fill, at 0.6.
        EXPECT_FLOAT_EQ(fill.a, r.alpha);
        EXPECT_EQ(mic->Find("Fill/Border")->activeSelf(), r.border);
        auto* icon = mic->Find("Fill/Icon")->GetComponent<engine::Image>();
        EXPECT_EQ(icon->spriteKey(), std::string("Icons/") + r.icon);
        EXPECT_FLOAT_EQ(icon->rectTransform().rect().width, r.iconSize);
        EXPECT_TRUE(SameRgb(icon->color, Theme::C(r.iconColor)));
        EXPECT_EQ(mic->Find("Ring1")->activeSelf(), r.rings);
        EXPECT_EQ(mic->Find("Ring2")->activeSelf(), r.rings);
        EXPECT_EQ(icon->rectTransform().activeSelf(), !r.dots);
        EXPECT_EQ(mic->Find("Fill/Dots")->activeSelf(), r.dots);
        // Only Thinking has the indicator row.
        EXPECT_EQ(Find("Content/RowStart/Dots") != nullptr, r.state == ConvState::Thinking);
    }
}

// The same button starts, stops or interrupts depending on the state, and does nothing during
// Thinking. Typing has no case, since its voice row is hidden and Tap refuses an inactive node.
TEST_F(ScreenTest, MicrophoneTapsByState) {
    struct Case {
        ConvState state;
        const char* call;  // "" for none
    };
    for (const Case& c :
         {Case{ConvState::Idle, "StartVoiceTurn"}, Case{ConvState::Interrupted, "StartVoiceTurn"},
          Case{ConvState::NoHear, "StartVoiceTurn"}, Case{ConvState::Listening, "StopListening"},
          Case{ConvState::Speaking, "InterruptSpeech"}, Case{ConvState::Thinking, ""}}) {
        SCOPED_TRACE(ToString(c.state));
        controller.calls.clear();
        screen->SetState(c.state);
        Step();
        Tap(Find("Dock/Voice/Buttons/Mic/Fill"));
        // Compares the whole list, so a second call from the same tap fails as well as a wrong
        // one.
        EXPECT_EQ(controller.calls, std::string(c.call).empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{c.call});
    }
}

TEST_F(ScreenTest, NoSpeechToastGoesAfterThreeSecondsAndReturnsToIdle) {
    // A tenth of a second per frame makes the frame counts below readable as time.
    host.SetFrameDelta(0.1);
    screen->SetState(ConvState::NoHear);
    Step();
    EXPECT_TRUE(Find("Conversation/Toast")->activeSelf());
    // With the step before it this makes 26 frames, or 2.6 seconds: still inside the three. The 8
    // further ones reach 3.4 seconds, when the toast must be gone and the state back to Idle.
    Step(25);
    EXPECT_TRUE(Find("Conversation/Toast")->activeSelf());
    EXPECT_EQ(screen->State(), ConvState::NoHear);
    Step(8);
    EXPECT_FALSE(Find("Conversation/Toast")->activeSelf());
    EXPECT_EQ(screen->State(), ConvState::Idle);

    // Another state set meanwhile hides the toast at once and is kept.
    screen->SetState(ConvState::NoHear);
    Step(5);
    screen->SetState(ConvState::Listening);
    EXPECT_FALSE(Find("Conversation/Toast")->activeSelf());
    // Four more seconds, well past the moment when the first toast would have ended. A timer that
    // was still running would put the screen back to Idle in the middle of listening.
    Step(40);
    EXPECT_EQ(screen->State(), ConvState::Listening);

    // A second NoHear gets its own three seconds.
    screen->SetState(ConvState::NoHear);
    Step(20);
    screen->SetState(ConvState::NoHear);
    // Now 4 seconds after the first NoHear but only 2 after the second. If the first timer still
    // counted, the toast would already be hidden.
    Step(20);
    EXPECT_TRUE(Find("Conversation/Toast")->activeSelf());
}

// Follows the captions button through a reply: off hides the bar at once, and on does not bring
// the old sentence back but waits for the next one. The end of the reply hides the bar in either
// case.
TEST_F(ScreenTest, CaptionsOffKeepTheSubtitlesHiddenThroughSpeaking) {
    RectTransform* bar = Find("Conversation/Subtitles");
    screen->SetState(ConvState::Speaking);
    screen->AddVelaSentence("Hello there.");
    Step();
    EXPECT_TRUE(bar->activeSelf());
    EXPECT_EQ(LabelText(bar), "Hello there.");

    Tap(Find("Dock/Voice/Buttons/Cc"));
    EXPECT_FALSE(bar->activeSelf());
    EXPECT_TRUE(SameRgb(ColorOf(Find("Buttons/Cc")), Theme::C("surface2")));
    // Both things that could show the bar again, a new sentence and entering Speaking, are tried
    // while captions are off.
    screen->AddVelaSentence("How are you?");
    screen->SetState(ConvState::Speaking);
    Step();
    EXPECT_FALSE(bar->activeSelf());

    // On again during Speaking: shown with the next sentence.
    Tap(Find("Dock/Voice/Buttons/Cc"));
    EXPECT_FALSE(bar->activeSelf());
    screen->AddVelaSentence("Tell me more.");
    EXPECT_TRUE(bar->activeSelf());
    EXPECT_EQ(LabelText(bar), "Tell me more.");
    screen->FinishVela();
    EXPECT_FALSE(bar->activeSelf());
}

// The chip has to change both ways: to the warning colours at zero and back to the normal ones
// when there are minutes again.
TEST_F(ScreenTest, CreditChipWarnsAtZeroMinutes) {
    RectTransform* chip = Find("Conversation/Credits");
    screen->SetCredits(0);
    EXPECT_EQ(LabelText(chip), Strings::T("home.credit_value", {{"n", 0}}));
    EXPECT_TRUE(SameRgb(ColorOf(chip), Theme::C("warningSoft")));
    EXPECT_TRUE(SameRgb(ColorOf(chip->Find("Label")), Theme::C("warningFg")));
    screen->SetCredits(12);
    // Written out rather than taken from the string table, so this also checks that the number is
    // shown in Persian digits.
    EXPECT_EQ(LabelText(chip), "۱۲ دقیقه");
    EXPECT_TRUE(SameRgb(ColorOf(chip), Theme::C("surface")));
    EXPECT_TRUE(SameRgb(ColorOf(chip->Find("Label")), Theme::C("text")));
}

// Speakers are counted from 0 inside and from 1 on screen, so voice 4 reads as ۵. RefreshTutorName
// has to update both chips, as no frame runs between the call and the checks.
TEST_F(ScreenTest, ChipsShowTheTutorAndTheVoiceFromOne) {
    Strings::Tutor = "Nova";
    controller.voice = 4;
    screen->RefreshTutorName();
    EXPECT_EQ(LabelText(Find("Conversation/Character")), "Nova");
    EXPECT_EQ(LabelText(Find("Conversation/VoiceChip")), "صدا ۵");
}

// The spacer is the first child of the list and takes up the free height above short
// conversations. If clearing removed it with the rows, the next row would sit at the top.
TEST_F(ScreenTest, ClearingKeepsTheSpacerSoTheNextRowSitsAtTheBottom) {
    screen->AddNote("one");
    screen->AddUser("hello", false);
    screen->AddVelaSentence("Hi!");
    // Adds the indicator row, so clearing has to remove that too and not just the bubbles.
    screen->SetState(ConvState::Thinking);
    Settle();
    screen->ClearConversation();
    Settle();
    ASSERT_EQ(Content()->childCount(), 1);
    EXPECT_EQ(Content()->GetChild(0)->name, "Spacer");

    screen->AddNote("after");
    Settle();
    RectTransform* viewport = Find("Conversation/List/Scroll/Viewport");
    RectTransform* note = Content()->GetChild(1);
    // 16 units of padding under the last row.
    EXPECT_NEAR(note->WorldRect().y - viewport->WorldRect().y, 16, 0.5);
}

TEST_F(ScreenTest, OnlyTheSendButtonSendsAndWhitespaceSendsNothing) {
    screen->SetState(ConvState::Typing);
    Step();
    auto* input = Find("Typing/Row/Input")->GetComponent<engine::InputField>();
    input->SetText("    ");
    Tap(Find("Typing/Row/Send"));
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(input->text(), "    ");

    input->SetText("  I like tea  ");
    Tap(Find("Typing/Row/Send"));
    EXPECT_EQ(controller.calls, std::vector<std::string>{"SendTyped I like tea"});
    EXPECT_EQ(input->text(), "");

    // The row's own microphone goes back to the voice row.
    Tap(Find("Typing/Row/Mic"));
    EXPECT_EQ(screen->State(), ConvState::Idle);
}

// Once a change has settled, a frame must cost no layout work, even while something is blinking.
// An animation that touched a size or a text would show up here as a calculation on every frame.
TEST_F(ScreenTest, AnIdleFrameRunsNoLayout) {
    screen->AddVelaSentence("Hello there, how was your day?");
    screen->FinishVela();
    Settle();
    // The statistics are those of the last frame, so one more frame is run after everything has
    // settled and just that one is judged.
    Step();
    EXPECT_EQ(host.Ui().lastLayoutStats().calculations, 0);
    EXPECT_EQ(host.Ui().lastLayoutStats().placements, 0);
    screen->SetState(ConvState::Speaking);
    // These two frames take the layout that the state change itself needs; the next one is
    // measured.
    Step(2);
    Step();
    EXPECT_EQ(host.Ui().lastLayoutStats().calculations, 0) << "blinking changes colours only";
}

// The level reaches the screen through MicLevel on each tick. In silence a bar is 4 high; at full
// level the tallest must rise above 10 without passing 16.
TEST_F(ScreenTest, ListeningBarsFollowTheLevel) {
    screen->SetState(ConvState::Listening);
    Step(2);
    const float quiet = Find("Hint/Bars")->GetChild(0)->rect().height;
    EXPECT_FLOAT_EQ(quiet, 4);
    controller.level = 1;
    // Thirty frames give the bars and rings time to move up to the new level.
    Step(30);
    float tallest = 0;
    // Takes the tallest of the seven, so the test does not depend on which bar is high in this
    // particular frame.
    for (int i = 0; i < 7; ++i)
        tallest = std::max(tallest, Find("Hint/Bars")->GetChild(i)->rect().height);
    EXPECT_GT(tallest, 10);
    EXPECT_LE(tallest, 16);
    EXPECT_GT(Find("Mic/Ring2")->localScale().x, 1.4f);
}

// ==== the transcript ==================================================================================

TEST_F(ScreenTest, DiffMarksTheNewAndChangedWordsOfTheCorrection) {
    struct Case {
        const char* original;
        const char* corrected;
        std::set<int> changed;
    };
    const Case cases[] = {
        {"I goed to school", "I went to school", {1}},
        {"she go home", "she goes home yesterday", {1, 3}},
        {"Hello, world!", "hello world", {}},
        {"Goed,", "goed", {}},
        {"", "I went home", {0, 1, 2}},
        {"I have a apple", "I have an apple", {2}},
        {"I  went   home", "I went home", {}},
        {"don't go", "Don't go", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.original) + " → " + c.corrected);
        EXPECT_EQ(ConversationScreen::Diff(c.original, c.corrected), c.changed);
    }
}

// A live bubble stands in for speech that is still being recognised: it shows a cursor block at
// 0.65 alpha until SetUserText fills that same bubble. With no live bubble SetUserText adds a row
// instead.
TEST_F(ScreenTest, LearnerBubbleFillsTheLiveOneOrAddsANewOne) {
    ConversationScreen::UserBubble* live = screen->AddUser("", true);
    EXPECT_TRUE(live->Live());
    EXPECT_EQ(live->Label()->Value(), "\u258D");
    EXPECT_FLOAT_EQ(live->Label()->T()->color.a, 0.65f);
    screen->SetUserText("I goed to school");
    Settle();
    EXPECT_FALSE(live->Live());
    EXPECT_EQ(live->Label()->Value(), "I goed to school");
    EXPECT_FLOAT_EQ(live->Label()->T()->color.a, 1);
    // The spacer and one row: the text went into the live bubble and made no second one.
    EXPECT_EQ(Content()->childCount(), 2);

    screen->SetUserText("second");
    Settle();
    EXPECT_EQ(Content()->childCount(), 3);

    // Nothing heard: the live bubble's row goes.
    screen->AddUser("", true);
    // Must take away only the live row. The two filled rows and the spacer remain, so the count is
    // 3 again.
    screen->RemoveLiveUser();
    Settle();
    EXPECT_EQ(Content()->childCount(), 3);
    // Width: at least 48, the text plus padding otherwise.
    EXPECT_GE(Content()->GetChild(2)->Find("Wrap/Bubble")->rect().width, 48);
}

// Sentences of one reply share a bubble: two words and three make five. The look-up gets the whole
// reply, joined with a space, as its context, and the tapped word without its neighbours.
TEST_F(ScreenTest, TwoSentencesMakeOneBubbleAndTheLookUpGetsBothAsContext) {
    // Scripted before the tap, because the tap sends the request.
    ScriptLookup("سلام");
    screen->AddUser("hi", false);
    screen->AddVelaSentence("Hello there!");
    screen->AddVelaSentence("How are you?");
    Settle();
    RectTransform* flow = Find("RowStart/Wrap/Bubble/Flow");
    ASSERT_NE(flow, nullptr);
    const auto words = Words(flow);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(WordText(words[1]), "there!");

    Tap(words[0]);
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Popover/Row/Texts/Meaning")) == "سلام"; }));
    const auto sent = server.LastRequest("/vocab/lookup");
    ASSERT_TRUE(sent.has_value());
    // The body is searched as plain text, so these checks rely on the client writing JSON without
    // spaces after the colons.
    EXPECT_NE(sent->Body.find(R"("word":"Hello")"), std::string::npos) << sent->Body;
    EXPECT_NE(sent->Body.find(R"("context":"Hello there! How are you?")"), std::string::npos) << sent->Body;
    EXPECT_EQ(LabelText(Find("Popover/Row/Texts/Word")), "Hello");
    // The tapped word stays marked while its card is open.
    EXPECT_TRUE(SameRgb(ColorOf(words[0]), Theme::C("primarySoft")));

    Tap(Find("Popover/Row/Speak"));
    EXPECT_EQ(controller.calls.back(), "SpeakWord Hello");
    Tap(Find("Popover/Row/Close"));
    Step();
    EXPECT_EQ(Find("Conversation/Popover"), nullptr);
    // The same word node as before the tap: closing the card clears its mark and does not redraw
    // the bubble.
    EXPECT_FLOAT_EQ(ColorOf(words[0]).a, 0);
}

// A reply too long for one line takes exactly the greatest bubble width, and its words flow onto
// further lines without leaving the box.
TEST_F(ScreenTest, ALongReplyWrapsInsideTheWidestBubble) {
    screen->AddVelaSentence(
        "This is a rather long answer that goes on and on, so that its words cannot possibly fit on one "
        "line of the transcript and must wrap inside the bubble instead.");
    Settle();
    RectTransform* bubble = Find("RowStart/Wrap/Bubble");
    EXPECT_FLOAT_EQ(bubble->rect().width, static_cast<float>(Theme::Size().bubbleMaxWidth));
    const auto words = Words(bubble->Find("Flow"));
    // Several rows of words, all inside the box.
    EXPECT_GT(words.back()->WorldRect().y + 20, 0);
    // World y grows upwards, so later lines have smaller values. A last word more than 40 below
    // the first shows that there are several lines.
    EXPECT_LT(words.back()->WorldRect().y, words.front()->WorldRect().y - 40);
    for (RectTransform* w : words) {
        EXPECT_GE(w->WorldRect().x, bubble->WorldRect().x);
        EXPECT_LE(w->WorldRect().xMax(), bubble->WorldRect().xMax() + 0.5f);
    }
}

// A dash standing alone takes its place in the flow but leaves nothing to look up once punctuation
// is stripped, so no card opens and no request goes out. From "world!" the request has just
// "world".
TEST_F(ScreenTest, TappedPunctuationLooksUpTheBareWordAndADashOpensNothing) {
    ScriptLookup("جهان");
    screen->AddVelaSentence("Hello world! —");
    Settle();
    const auto words = Words(Find("RowStart/Wrap/Bubble/Flow"));
    ASSERT_EQ(words.size(), 3u);
    // The dash is tapped first, while the server has seen no look-up at all; after the other tap
    // the check on LastRequest would prove nothing.
    Tap(words[2]);
    Step();
    EXPECT_EQ(Find("Conversation/Popover"), nullptr);
    EXPECT_FALSE(server.LastRequest("/vocab/lookup").has_value());

    Tap(words[1]);
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Popover/Row/Texts/Meaning")) == "جهان"; }));
    EXPECT_NE(server.LastRequest("/vocab/lookup")->Body.find(R"("word":"world")"), std::string::npos);
}

// Two look-ups overlap and the first is answered last. Its answer belongs to a card that has been
// replaced and must not write its meaning into the new one.
TEST_F(ScreenTest, ALateLookUpAnswerLeavesTheCardThatReplacedItsAlone) {
    ScriptLookup("دیر", 400ms);
    screen->AddVelaSentence("slow fast");
    Settle();
    const auto words = Words(Find("RowStart/Wrap/Bubble/Flow"));
    Tap(words[0]);
    // Waits until the server has the first request, so the delayed answer belongs to "slow" and
    // the script set next is used for "fast".
    ASSERT_TRUE(StepUntil([&] { return server.LastRequest("/vocab/lookup").has_value(); }));
    ScriptLookup("زود");
    Tap(words[1]);
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Popover/Row/Texts/Meaning")) == "زود"; }));
    // Longer than the 400 ms delay, so the late answer has been sent by now; the ten frames after
    // it give the screen its chance to handle it.
    std::this_thread::sleep_for(500ms);
    Step(10);
    EXPECT_EQ(LabelText(Find("Popover/Row/Texts/Meaning")), "زود");
    EXPECT_EQ(LabelText(Find("Popover/Row/Texts/Word")), "fast");
}

// Failures of the card are logged and leave it usable. A refused add puts the button's text back,
// so the same button can be tried again. The word is sent with the meaning the card shows, which
// here is the line saying that no translation is available.
TEST_F(ScreenTest, AFailedLookUpSaysSoAndAddingSendsTheShownMeaning) {
    engine::LogCapture log;
    server.Script("POST", "/vocab/lookup", {.Status = 500, .Body = "down"});
    screen->AddVelaSentence("coffee please");
    Settle();
    Tap(Words(Find("RowStart/Wrap/Bubble/Flow"))[0]);
    ASSERT_TRUE(
        StepUntil([&] { return LabelText(Find("Popover/Row/Texts/Meaning")) == "ترجمه در دسترس نیست"; }));
    EXPECT_TRUE(log.Contains("lookup: "));

    server.Script("POST", "/vocab/add", {.Status = 500, .Body = "nope"});
    Tap(Find("Popover/Add"));
    // Waits for the log line, because after a refused add the button reads the same as before it
    // and gives nothing to wait for.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("add word: "); }));
    EXPECT_EQ(LabelText(Find("Popover/Add")), Strings::T("conv.add_word"));

    server.Script("POST", "/vocab/add",
                  {.Headers = {{"Content-Type", "application/json"}}, .Body = R"({"id":1,"word":"coffee"})"});
    Tap(Find("Popover/Add"));
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Popover/Add")) == "✓ به مرور اضافه شد"; }));
    const std::string body = server.LastRequest("/vocab/add")->Body;
    EXPECT_NE(body.find(R"("word":"coffee")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("meaning_fa":"ترجمه در دسترس نیست")"), std::string::npos) << body;
    // The example sent along is the reply in which the word was tapped.
    EXPECT_NE(body.find(R"("example":"coffee please")"), std::string::npos) << body;
}

// Changed words carry a standing mark, and a tapped word a passing one in the same colour. Closing
// the card must remove the second and leave the first.
TEST_F(ScreenTest, CorrectionsMarkChangedWordsAndKeepThemMarkedWhenTheCardCloses) {
    ScriptLookup("رفت");
    screen->AddUser("", true);
    screen->SetUserText("I goed to school");
    screen->AddCorrection("I went to school", "past of go");
    Settle();
    RectTransform* correction = Find("RowEnd/Wrap/Correction");
    ASSERT_NE(correction, nullptr);
    EXPECT_GE(correction->rect().width, 220);
    const auto words = Words(correction->Find("Flow"));
    ASSERT_EQ(words.size(), 4u);
    // Only "went", at position 1, differs from the learner's sentence, so it alone has the
    // underline.
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i]->Find("Underline")->GetComponent<engine::Image>()->enabled(), i == 1);
    }
    // The explanation is the last child of the card, below the words.
    EXPECT_EQ(LabelText(correction->GetChild(correction->childCount() - 1)), "past of go");

    // An unchanged word is tapped, so its background has to return to transparent when the card
    // closes. The context is the corrected sentence and not what the learner said.
    Tap(words[2]);
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Popover/Row/Texts/Meaning")) == "رفت"; }));
    EXPECT_NE(server.LastRequest("/vocab/lookup")->Body.find(R"("context":"I went to school")"),
              std::string::npos);
    Tap(Find("Popover/Row/Close"));
    EXPECT_FLOAT_EQ(ColorOf(words[2]).a, 0);
    EXPECT_TRUE(SameRgb(ColorOf(words[1]), Theme::C("primarySoft")));
    EXPECT_TRUE(words[1]->Find("Underline")->GetComponent<engine::Image>()->enabled());

    // Without a learner bubble a correction is dropped.
    screen->ClearConversation();
    // A correction hangs under the learner's latest bubble. After clearing there is none, so no
    // row may appear.
    screen->AddCorrection("Nothing to correct", "");
    Settle();
    EXPECT_EQ(Find("Conversation/List/Scroll/Viewport/Content/RowEnd"), nullptr);
}

// The ellipsis is added as a word of its own at the end of the flow, and the cut tag takes its
// place under the bubble. A reply that was broken off gets no replay chips.
TEST_F(ScreenTest, AnInterruptedReplyEndsWithAnEllipsisAndTheCutTag) {
    screen->AddVelaSentence("Let me tell you");
    screen->MarkInterrupted();
    Settle();
    const auto words = Words(Find("RowStart/Wrap/Bubble/Flow"));
    EXPECT_EQ(WordText(words.back()), "…");
    EXPECT_EQ(LabelText(Find("RowStart/Wrap/CutTag")), Strings::T("conv.cut"));
    EXPECT_EQ(Find("RowStart/Wrap/Chips"), nullptr);
}

// The second chip replays at 0.75 of the normal speed. It speaks all sentences of the reply joined
// with a space, not just the last.
TEST_F(ScreenTest, ReplayChipsSpeakTheWholeReplyAndShowThatTheyPlay) {
    screen->AddVelaSentence("One.");
    screen->AddVelaSentence("Two.");
    screen->FinishVela();
    Settle();
    RectTransform* chips = Find("RowStart/Wrap/Chips");
    ASSERT_NE(chips, nullptr);
    ASSERT_EQ(chips->childCount(), 2);
    RectTransform* slow = chips->GetChild(1);
    const auto at = host.Ui().ScreenRect(*slow).Center();
    host.QueueInput({engine::InputKind::PointerDown, at});
    screen->Tick(0.016f);
    host.Step();
    host.QueueInput({engine::InputKind::PointerUp, at});
    screen->Tick(0.016f);
    host.Step();
    EXPECT_EQ(controller.calls.back(), "SpeakAsync One. Two. 0.750000");
    // The fake speech waits three frames and has just begun, so the chip still reads as playing.
    // The five frames below let it end, after which the label and the clear background must
    // return.
    EXPECT_EQ(LabelText(slow), Strings::T("conv.playing"));
    Step(5);
    EXPECT_EQ(LabelText(slow), Strings::T("conv.slow"));
    EXPECT_FLOAT_EQ(ColorOf(slow).a, 0);
}

// FinishVela closes the reply. Without that break the second reply would be appended to the first
// bubble, above the learner's words that it answers.
TEST_F(ScreenTest, TheNextTurnGetsItsOwnTutorBubble) {
    screen->AddVelaSentence("First reply.");
    screen->FinishVela();
    screen->AddUser("", true);
    screen->SetUserText("ok");
    screen->AddVelaSentence("Second reply.");
    Settle();
    int tutorRows = 0;
    for (int i = 0; i < Content()->childCount(); ++i)
        tutorRows += Content()->GetChild(i)->name == "RowStart";
    // Tutor rows are named RowStart and learner rows RowEnd, so the count leaves out the learner's
    // bubble between the two replies.
    EXPECT_EQ(tutorRows, 2);
}

// A Persian label breaks its lines itself and hands them to its Text with '\n' between them. The
// bubble's width must therefore be known from a measurement on one line, or a short text would be
// broken for no reason.
TEST_F(ScreenTest, APersianLineGetsABubbleAsWideAsItsText) {
    screen->SetUserText("سلام! I want to talk about food.");
    Settle();
    // Child 0 is the spacer, so the first bubble's row is child 1 and the second one's child 2.
    RectTransform* bubble = Content()->GetChild(1)->Find("Wrap/Bubble");
    // Measured on one line (not at the width a new label has before its first layout): it stays one.
    EXPECT_GT(bubble->rect().width, 200);
    const std::string shown = bubble->Find("Label")->GetComponent<engine::Text>()->text();
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;

    // Longer than a bubble may be: the widest bubble, the text wrapped inside it.
    screen->SetUserText(
        "سلام! I want to talk about food, and about cooking, and about the markets of Tehran.");
    Settle();
    bubble = Content()->GetChild(2)->Find("Wrap/Bubble");
    EXPECT_FLOAT_EQ(bubble->rect().width, static_cast<float>(Theme::Size().bubbleMaxWidth));
    EXPECT_NE(bubble->Find("Label")->GetComponent<engine::Text>()->text().find('\n'), std::string::npos);
}

// ==== sheets ===========================================================================================

TEST_F(ScreenTest, TheCreditsSheetPadsForTheInsetAndNeverOpensOverAnotherSheet) {
    struct Case {
        int inset;
        int creditsBottom;
        int generalBottom;
    };
    // For both insets the credits sheet has 8 units more below its content than the general one:
    // 32 against 24, and 56 against 48.
    for (const Case& c : {Case{0, 32, 24}, Case{40, 56, 48}}) {
        SCOPED_TRACE(c.inset);
        Make(c.inset);
        controller.calls.clear();
        screen->ShowCreditsSheet(true);
        Settle();
        RectTransform* panel = Find("Conversation/Sheet/Panel");
        ASSERT_NE(panel, nullptr);
        auto* stack = panel->GetComponent<engine::VerticalLayoutGroup>();
        EXPECT_EQ(stack->padding().bottom, c.creditsBottom);
        EXPECT_FLOAT_EQ(stack->spacing(), 16);
        EXPECT_FLOAT_EQ(panel->WorldRect().y, 0);  // rises from the bottom edge
        // One call in the whole list shows that opening the sheet asked for the package just once.
        // The fake leaves the name label alone, so the text compared next was written by the
        // screen.
        EXPECT_EQ(controller.calls, std::vector<std::string>{"FillCreditsPackage"});
        EXPECT_EQ(controller.filled.first->Value(), Strings::T("credits.package", {{"n", 60}}));

        // The chip while a sheet is open: nothing new.
        Tap(Find("Conversation/Credits"));
        EXPECT_EQ(controller.calls.size(), 1u);
        screen->CloseSheet();
        Settle();
        EXPECT_EQ(Find("Conversation/Sheet"), nullptr);

        RectTransform* body = screen->OpenSheetPanel();
        Settle();
        EXPECT_EQ(body->name, "Body");
        EXPECT_EQ(
            Find("Conversation/Sheet/Panel")->GetComponent<engine::VerticalLayoutGroup>()->padding().bottom,
            c.generalBottom);
        // Asked for while a general sheet is open, the credits sheet must neither replace it nor
        // lie on top of it.
        screen->ShowCreditsSheet(false);
        Settle();
        EXPECT_NE(Find("Sheet/Panel/Body"), nullptr) << "the general sheet stays";
        screen->CloseCharacterSheet();
        Settle();
    }
}

// Three ways out of the sheet: the shop, the later button and the scrim. Each of them must leave
// no sheet open.
TEST_F(ScreenTest, TheCreditsSheetLeadsToTheShopOrCloses) {
    screen->ShowCreditsSheet(true);
    Settle();
    Tap(Find("Sheet/Panel/Buy"));
    Settle();
    EXPECT_EQ(controller.calls.back(), "OpenShop");
    EXPECT_FALSE(screen->SheetOpen());

    screen->ShowCreditsSheet(false);
    Settle();
    Tap(Find("Sheet/Panel/Later"));
    Settle();
    EXPECT_FALSE(screen->SheetOpen());
    EXPECT_EQ(Find("Conversation/Sheet"), nullptr);

    screen->ShowCreditsSheet(false);
    Settle();
    // The scrim above the panel.
    const engine::Rect scrim = host.Ui().ScreenRect(*Find("Conversation/Sheet/Scrim"));
    // Tap aims at a node's centre, which the panel may cover. This point, 40 below the scrim's
    // upper edge, is clear of it.
    const engine::Vector2 above{scrim.x + scrim.width / 2, scrim.yMax() - 40};
    host.QueueInput({engine::InputKind::PointerDown, above});
    Step();
    host.QueueInput({engine::InputKind::PointerUp, above});
    Step();
    EXPECT_FALSE(screen->SheetOpen());
}

// The list has one more card than there are speakers, so speaker 2 is child 3 of the list while
// the chip on the screen calls it voice ۳.
TEST_F(ScreenTest, TheVoiceSheetMarksTheVoiceInUseAndATapChoosesAndPreviews) {
    controller.voice = 1;
    screen->ShowVoiceSheet();
    Settle();
    auto marked = [&] {
        std::vector<int> cards;
        RectTransform* rows = Find("Sheet/Panel/Body/VoiceList/Scroll/Viewport/Content");
        int index = 0;
        for (int i = 0; i < rows->childCount(); ++i) {
            RectTransform* row = rows->GetChild(i);
            // Counts voice cards alone, so the index does not shift when the list also holds other
            // rows or old cards that are waiting to be destroyed.
            if (row->name != "VoiceCard" || row->IsBeingDestroyed()) continue;
            if (row->Find("Check") != nullptr) cards.push_back(index);
            ++index;
        }
        return cards;
    };
    // Card 0 is the character's own voice, cards 1..8 the speakers 0..7.
    EXPECT_EQ(marked(), std::vector<int>{0});
    RectTransform* rows = Find("Sheet/Panel/Body/VoiceList/Scroll/Viewport/Content");
    Tap(rows->GetChild(3));  // speaker 2
    Settle();
    EXPECT_EQ(controller.chosen, 2);
    EXPECT_EQ(controller.previews, std::vector<int>{2});
    EXPECT_EQ(marked(), std::vector<int>{3});
    EXPECT_EQ(LabelText(Find("Conversation/VoiceChip")), "صدا ۳");
    EXPECT_TRUE(screen->SheetOpen());

    // Back to the character's own: previewed with the voice in use.
    Tap(Find("Sheet/Panel/Body/VoiceList/Scroll/Viewport/Content")->GetChild(0));
    Settle();
    EXPECT_EQ(controller.chosen, -1);
    // Back on the character's own voice, the preview uses the speaker in use, 1 after ResetVoice,
    // and not the -1 that marks the choice.
    EXPECT_EQ(controller.previews, (std::vector<int>{2, 1}));
    EXPECT_EQ(marked(), std::vector<int>{0});

    // The credit chip's sheet does not open over it (the chip itself is under the scrim); the voice
    // sheet replaces another general sheet.
    controller.calls.clear();
    screen->ShowCreditsSheet(false);
    Settle();
    EXPECT_TRUE(std::find(controller.calls.begin(), controller.calls.end(), "FillCreditsPackage") ==
                controller.calls.end());
    EXPECT_NE(Find("Sheet/Panel/Body/VoiceList"), nullptr);
    UiKit::Label(screen->OpenSheetPanel(), "another sheet");
    screen->ShowVoiceSheet();
    Settle();
    int sheets = 0;
    // Skips a sheet that is on its way out, so this counts what the user would still see.
    for (int i = 0; i < Find("UiRoot/Conversation")->childCount(); ++i)
        sheets += Find("UiRoot/Conversation")->GetChild(i)->name == "Sheet" &&
                  !Find("UiRoot/Conversation")->GetChild(i)->IsBeingDestroyed();
    EXPECT_EQ(sheets, 1);
    EXPECT_NE(Find("Sheet/Panel/Body/VoiceList"), nullptr);
}

// ==== the character sheet =============================================================================

namespace {

// Builds a catalogue entry whose name is the id with a capital, "mika" giving "Mika". The id is
// copied into the name before it is moved away. The default size is 1048576 bytes, one megabyte.
TutorCharacter Character(std::string id, std::string category, bool unlocked, std::int64_t bytes = 1048576,
                         int price = 0) {
    TutorCharacter c;
    c.name = id;
    c.name[0] = static_cast<char>(std::toupper(c.name[0]));
    c.id = std::move(id);
    c.category = std::move(category);
    c.unlocked = unlocked;
    c.bytes = bytes;
    c.price_minutes = price;
    return c;
}

}  // namespace

// Ten cards reach the cap of 420, three make the list 264 high, and an empty category keeps 96 for
// its message.
TEST_F(ScreenTest, TheCharacterListIsAsHighAsItsCardsUpToACapAndSaysWhenACategoryIsEmpty) {
    struct Case {
        int cartoon;
        float height;
    };
    for (const Case& c : {Case{10, 420}, Case{3, 264}, Case{0, 96}}) {
        controller.characters.clear();
        for (int i = 0; i < c.cartoon; ++i)
            controller.characters.push_back(Character("c" + std::to_string(i), "cartoon", true));
        // Keeps the catalogue from being empty when there are no cartoon characters. An empty
        // category and an empty catalogue have different messages; the second, checked after the
        // loop, speaks of the connection.
        controller.characters.push_back(Character("robo", "robot", true));
        screen->ShowCharacterSheet();
        Settle();
        RectTransform* list = Find("Sheet/Panel/Body/CharList");
        ASSERT_NE(list, nullptr);
        EXPECT_FLOAT_EQ(list->GetComponent<engine::LayoutElement>()->preferredHeight(), c.height)
            << c.cartoon;
        if (c.cartoon == 0) {
            EXPECT_NE(
                host.Ui().FindText(
                    "کاراکتر‌های واقع‌گرایانه به‌زودی اضافه می‌شوند."),
                nullptr);
        }
    }
    controller.characters.clear();
    screen->ShowCharacterSheet();
    Settle();
    EXPECT_NE(
        host.Ui().FindText(
            "فهرست کاراکتر‌ها در دسترس نیست. اتصال اینترنت را بررسی کن."),
        nullptr);
}

// 5242880 bytes are exactly 5 megabytes of 1048576. The other entry has 307200 bytes, about 0.3 of
// one, and is shown as 1 so that no download claims to be nothing. Both are unlocked but not
// installed, which is why the card offers a download.
TEST_F(ScreenTest, TheDownloadSizeIsInWholeMegabytesAndNeverBelowOne) {
    controller.characters = {Character("five", "cartoon", true, 5242880),
                             Character("small", "cartoon", true, 300 * 1024)};
    screen->ShowCharacterSheet();
    Settle();
    RectTransform* rows = Find("Sheet/Panel/Body/CharList/Scroll/Viewport/Content");
    EXPECT_EQ(LabelText(rows->GetChild(0)->Find("State")), "دانلود · ۵ مگ");
    EXPECT_EQ(LabelText(rows->GetChild(1)->Find("State")), "دانلود · ۱ مگ");
}

// Each case breaks another step on the way from tapping a card to using the character: unlocking,
// downloading, loading. All of them must end at the list with a note and with the old character
// still in use.
TEST_F(ScreenTest, CharacterSheetFailuresComeBackToTheListWithANote) {
    struct Case {
        const char* what;
        bool locked;
        std::exception_ptr unlockError;
        bool downloadFails;
        bool useResult;
        std::string note;
        // An empty string means that the log is not checked for this case.
        std::string logged;
    };
    const Case cases[] = {
        {"short of credit", true, std::make_exception_ptr(InsufficientCreditsException()), false, true,
         "اعتبار کافی نیست", ""},
        {"unlock refused", true, std::make_exception_ptr(std::runtime_error("unlock failed (500)")), false,
         true, "باز کردن انجام نشد؛ دوباره امتحان کن", "unlock: unlock failed (500)"},
        {"download broke", false, nullptr, true, true, "دانلود کامل نشد؛ دوباره امتحان کن",
         "character download: download failed (500)"},
        {"load refused", false, nullptr, false, false, "این کاراکتر بارگذاری نشد", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        controller.characters = {Character("mika", "cartoon", !c.locked, 1048576, 10)};
        // With nothing installed, a tap on an unlocked card goes through the download before it
        // gets to loading.
        controller.installed.clear();
        // More than the price of 10, so the refusal comes from the unlock call and not from the
        // balance shown.
        controller.minutes = 50;
        controller.unlockError = c.unlockError;
        controller.downloadFails = c.downloadFails;
        controller.useResult = c.useResult;
        screen->ShowCharacterSheet();
        Settle();
        Tap(Find("Sheet/Panel/Body/CharList/Scroll/Viewport/Content/Card"));
        if (c.locked) Tap(Find("Sheet/Panel/Body/Unlock"));
        ASSERT_TRUE(StepUntil([&] { return Find("Sheet/Panel/Body/CharList") != nullptr; }));
        // Lists the live blocks of the sheet's body; the note is the second of them.
        std::vector<RectTransform*> shown = Words(Find("Sheet/Panel/Body"));
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(LabelText(shown[1]), c.note);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        EXPECT_EQ(controller.currentCharacter, "vela");
    }
}

// Cancelling has to stop the download and also what would follow it: neither may the character
// count as installed nor may loading be tried.
TEST_F(ScreenTest, ClosingTheSheetDuringACharacterDownloadCancelsItAndLoadsNothing) {
    controller.characters = {Character("mika", "cartoon", true)};
    // Long enough for the cancellation to fall in the middle of the download.
    controller.downloadFrames = 100;
    screen->ShowCharacterSheet();
    Settle();
    Tap(Find("Sheet/Panel/Body/CharList/Scroll/Viewport/Content/Card"));
    ASSERT_TRUE(StepUntil([&] { return LabelText(Find("Sheet/Panel/Body/Percent")) != "۰٪"; }));
    Tap(Find("Sheet/Panel/Body/Cancel"));
    EXPECT_FALSE(screen->SheetOpen());
    // The fake download sees the cancelled token on its next frame; the extra frames would reveal
    // a task that carried on.
    Step(5);
    EXPECT_FALSE(controller.installed.contains("mika"));
    EXPECT_TRUE(controller.used.empty());
}

// onReady means that the model is there and the user is still waiting for it. It runs when the
// download ends with the sheet open, and not after a cancelled one.
TEST_F(ScreenTest, TheSpeechModelSheetShowsItsProgressAndRunsOnReadyOnlyWhenItStaysOpen) {
    int ready = 0;
    screen->ShowSttSheet([&] { ++ready; });
    Settle();
    Tap(Find("Sheet/Panel/Body/Download"));
    Settle();
    ASSERT_TRUE(controller.install.progress);
    RectTransform* fill = Find("Sheet/Panel/Body/Track/Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(LabelText(Find("Sheet/Panel/Body/Percent")), "۰٪");
    // The three fractions are exact in binary, so the texts are predictable: 0.125 is 12.5 percent
    // and is shown as ۱۲٪, without rounding up. The bar grows by moving its right anchor while the
    // left one stays at 0.
    for (auto [p, shown] : {std::pair{0.5f, "۵۰٪"}, {0.125f, "۱۲٪"}, {1.0f, "۱۰۰٪"}}) {
        controller.install.progress(p);
        EXPECT_EQ(LabelText(Find("Sheet/Panel/Body/Percent")), shown) << p;
        EXPECT_FLOAT_EQ(fill->anchorMax().x, p);
        EXPECT_FLOAT_EQ(fill->anchorMin().x, 0);
    }
    // A report of 100 percent is not the end; onReady waits until the download itself has
    // returned.
    EXPECT_EQ(ready, 0);
    controller.install.done = true;
    Settle();
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(screen->SheetOpen());

    // Closed during the download: cancelled, onReady never runs, a late report changes nothing.
    controller.install.done = false;
    screen->ShowSttSheet([&] { ++ready; });
    Settle();
    Tap(Find("Sheet/Panel/Body/Download"));
    Settle();
    Tap(Find("Sheet/Panel/Body/Cancel"));
    Settle();
    EXPECT_TRUE(controller.install.cancelled);
    EXPECT_FALSE(screen->SheetOpen());
    // The callback still exists, but the bar and the label it was made for are gone. It must do
    // nothing and must not bring the sheet back.
    controller.install.progress(0.7f);
    controller.install.done = true;
    Settle();
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(screen->SheetOpen());
}

// A failed download keeps the sheet open with a message and a retry button. The retry still leads
// to the same onReady, which has not run until then.
TEST_F(ScreenTest, AFailedSpeechModelDownloadOffersARetry) {
    engine::LogCapture log;
    int ready = 0;
    controller.install.failure = "download failed (0): connection refused";
    screen->ShowSttSheet([&] { ++ready; });
    Settle();
    Tap(Find("Sheet/Panel/Body/Download"));
    Settle();
    EXPECT_TRUE(log.Contains("stt download: download failed (0): connection refused"));
    EXPECT_TRUE(host.Ui().FindText("دانلود کامل نشد. اینترنت را بررسی کن و دوباره امتحان کن.") != nullptr);
    // Cleared before the tap, since the new run would otherwise fail on its first look at it.
    controller.install.failure.clear();
    Tap(Find("Sheet/Panel/Body/Retry"));
    controller.install.done = true;
    Settle();
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(screen->SheetOpen());
}

// While the better voice is missing, the first row of the list is its download button. After a
// failure the list comes back with a note; after success it comes back without the note, and a
// voice card has taken the button's place.
TEST_F(ScreenTest, TheQualityVoiceDownloadReturnsToTheListOrSaysItFailed) {
    controller.quality = false;
    screen->ShowVoiceSheet();
    Settle();
    const std::string rows = "Sheet/Panel/Body/VoiceList/Scroll/Viewport/Content";
    Tap(Find(rows)->GetChild(0));
    Settle();
    EXPECT_EQ(controller.calls.back(), "InstallQualityVoice");
    ASSERT_NE(Find("Sheet/Panel/Body/Track/Fill"), nullptr);
    EXPECT_EQ(Find("Sheet/Panel/Body/VoiceList"), nullptr) << "the progress block replaces the list";

    engine::LogCapture log;
    // Set while the download is running, which picks it up on its next frame.
    controller.install.failure = "voice pack is not published";
    Settle();
    EXPECT_TRUE(log.Contains("voice pack: voice pack is not published"));
    EXPECT_NE(Find(rows), nullptr);
    EXPECT_EQ(LabelText(Find("Sheet/Panel/Body/Failed")), "دانلود کامل نشد؛ دوباره امتحان کن");

    controller.install.failure.clear();
    Tap(Find(rows)->GetChild(0));
    // Has to be true before the download ends, because the list drawn afterwards asks whether the
    // voice is installed.
    controller.quality = true;
    controller.install.done = true;
    Settle();
    EXPECT_NE(Find(rows), nullptr);
    EXPECT_EQ(Find("Sheet/Panel/Body/Failed"), nullptr);
    EXPECT_EQ(Find(rows)->GetChild(0)->name, "VoiceCard") << "installed: the download button is gone";
}

// ==== drawing the screen again ==========================================================================

namespace {

// What a subtree shows, depth first: each node's name with its text (a label's value or a word's text).
void Describe(RectTransform* node, std::vector<std::string>& out) {
    // Leaves out the whole subtree, so remains of an old drawing do not make two equal transcripts
    // differ.
    if (node->IsBeingDestroyed()) return;
    std::string line = node->name;
    // Asked for before the plain Text because a label's node has both. The label's value is the
    // text as it was set, while the Text may hold line breaks that depend on the width.
    if (auto* label = node->GetComponent<PersianLabel>()) {
        line += " " + label->Value();
    } else if (auto* text = node->GetComponent<engine::Text>()) {
        line += " " + text->text();
    }
    out.push_back(line);
    for (int i = 0; i < node->childCount(); ++i)
        Describe(node->GetChild(i), out);
}

std::vector<std::string> Describe(RectTransform* node) {
    std::vector<std::string> out;
    Describe(node, out);
    return out;
}

}  // namespace

// Rebuild draws everything anew from what the screen remembers. The test first brings together
// what could be lost: a note, a correction, a finished and an interrupted reply, a zero balance,
// captions switched off and a half-written message.
TEST_F(ScreenTest, ARebuildKeepsTheConversationAndDrawsItForTheNewInsetsAndTheme) {
    screen->AddNote("note");
    screen->AddUser("I goed home", false);
    screen->AddCorrection("I went home", "went");
    screen->AddVelaSentence("Nice.");
    screen->AddVelaSentence("Why?");
    screen->FinishVela();
    screen->AddUser("Because", false);
    screen->AddVelaSentence("Let me");
    screen->MarkInterrupted();
    screen->SetCredits(0);
    Tap(Find("Conversation/Dock/Voice/Buttons/Cc"));
    screen->SetState(ConvState::Typing);
    Settle();
    auto* input = Find("Typing/Row/Input")->GetComponent<engine::InputField>();
    input->SetText("half a sente");
    // Names and texts only. Colours and sizes are left out, as the new theme and inset may change
    // them.
    const std::vector<std::string> before = Describe(Content());
    const engine::Color darkPrimary = Theme::C("primary");

    Theme::Load("light");
    // Same screen object and parent, but a bottom inset of 30, which makes the dock 164 + 30 = 194
    // high.
    screen->Rebuild(parent, 24, 30);
    Settle();
    ASSERT_EQ(parent->childCount(), 1);  // the old drawing is gone
    EXPECT_EQ(Describe(Content()), before);
    EXPECT_EQ(screen->State(), ConvState::Typing);
    EXPECT_TRUE(Find("Conversation/Dock/Typing")->activeSelf());
    EXPECT_EQ(Find("Typing/Row/Input")->GetComponent<engine::InputField>()->text(), "half a sente");
    EXPECT_FLOAT_EQ(screen->DockHeight(), 194);
    EXPECT_FLOAT_EQ(Find("Conversation/Dock")->rect().height, 194);
    EXPECT_FLOAT_EQ(Find("Conversation/List")->offsetMin().y, 194);
    EXPECT_EQ(LabelText(Find("Conversation/Credits")), Strings::T("home.credit_value", {{"n", 0}}));
    EXPECT_TRUE(SameRgb(ColorOf(Find("Conversation/Credits")), Theme::C("warningSoft")));
    // In the new theme's colours, with the changed word still marked.
    ASSERT_FALSE(SameRgb(Theme::C("primary"), darkPrimary));
    EXPECT_TRUE(SameRgb(ColorOf(Find("RowEnd/Wrap/Bubble")), Theme::C("primary")));
    const auto corrected = Words(Find("RowEnd/Wrap/Correction/Flow"));
    ASSERT_EQ(corrected.size(), 3u);
    // Position 1 is "went", which replaced "goed". The mark has to be drawn again from the
    // remembered correction.
    EXPECT_TRUE(corrected[1]->Find("Underline")->GetComponent<engine::Image>()->enabled());
    EXPECT_FALSE(corrected[0]->Find("Underline")->GetComponent<engine::Image>()->enabled());
    // Captions stay off.
    EXPECT_TRUE(SameRgb(ColorOf(Find("Conversation/Dock/Voice/Buttons/Cc")), Theme::C("surface2")));

    // The same objects go on: the next sentence of a reply joins its bubble, the chips still speak it.
    screen->SetState(ConvState::Idle);
    screen->AddUser("ok", false);
    screen->AddVelaSentence("First.");
    // Falls in the middle of a reply. The next sentence must still find its bubble, now drawn with
    // new nodes, and must not start another.
    screen->Rebuild(parent, 24, 0);
    screen->AddVelaSentence("Second.");
    screen->FinishVela();
    Settle();
    RectTransform* last = Content()->GetChild(Content()->childCount() - 1);
    std::vector<std::string> shown;
    for (RectTransform* word : Words(last->Find("Wrap/Bubble/Flow")))
        shown.push_back(WordText(word));
    EXPECT_EQ(shown, (std::vector<std::string>{"First.", "Second."}));
    Tap(last->Find("Wrap/Chips")->GetChild(0));
    EXPECT_EQ(controller.calls.back(), "SpeakAsync First. Second. 1.000000");
    EXPECT_FLOAT_EQ(Find("Conversation/Dock")->rect().height, 188);
}

// What depends on a running request is closed by a rebuild: the look-up card and the download
// sheet, whose task is cancelled. The credits sheet has no such task and is opened again.
TEST_F(ScreenTest, ARebuildClosesTheLookUpCardAndADownloadSheetButReopensTheCreditsSheet) {
    ScriptLookup("دنیا", 200ms);
    screen->AddVelaSentence("Hello world!");
    Settle();
    // Called directly, without a tap. The card is there at once, while its answer takes another
    // 200 ms.
    screen->OnWordTap("world!", "Hello world!");
    ASSERT_NE(Find("Conversation/Popover"), nullptr);
    screen->ShowSttSheet({});
    Settle();
    Tap(Find("Sheet/Panel/Body/Download"));
    Settle();
    ASSERT_TRUE(controller.install.progress);

    screen->Rebuild(parent, 24, 30);
    Settle();
    EXPECT_TRUE(controller.install.cancelled);
    EXPECT_FALSE(screen->SheetOpen());
    EXPECT_EQ(Find("Conversation/Popover"), nullptr);
    // The late answer and a late progress report find nothing to write into.
    controller.install.progress(0.5f);
    // Waits until every spawned task has ended, the delayed look-up among them. Only then does the
    // missing card show that the late answer was dropped and not just still on its way.
    ASSERT_TRUE(StepUntil([&] {
        return std::all_of(controller.tasks.begin(), controller.tasks.end(),
                           [](const engine::Task<void>& t) { return t.IsDone(); });
    }));
    EXPECT_EQ(Find("Conversation/Popover"), nullptr);

    screen->ShowCreditsSheet(true);
    Settle();
    screen->Rebuild(parent, 24, 0);
    Settle();
    ASSERT_TRUE(screen->SheetOpen());
    EXPECT_NE(Find("Conversation/Sheet/Panel/Buy"), nullptr);
    // Shows that the reopened sheet works and is not just drawn: its button has to close it.
    Tap(Find("Conversation/Sheet/Panel/Later"));
    EXPECT_FALSE(screen->SheetOpen());
}
