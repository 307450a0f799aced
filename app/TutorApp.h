// TutorApp: the application controller and the one component the host runs. It owns every long-lived
// object (the backend client, the speech engines, the conversation orchestrator, the screens) and all
// navigation. One class, one source per area: Shell.cpp (start-up, settings, screens and navigation,
// deep links, shared utilities), Login.cpp (sign-in, onboarding and the intro), TurnControl.cpp
// (conversations and their turns).
//
// Made on a host it runs the whole app from Start; made without one (tools, turn tests) it only runs
// conversations on the client and engines that the caller puts in place.
//
// Main thread only; long sequences run as tasks started from callbacks and catch their own errors.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/ApiClient.h"
#include "conversation/ConvState.h"
#include "conversation/ConversationOrchestrator.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Task.h"
#include "engine/host/HostApp.h"
#include "engine/io/SecureStore.h"
#include "engine/math/Rect.h"
#include "engine/scene/Scene.h"
#include "speech/SherpaStt.h"
#include "speech/SherpaTts.h"

namespace engine {
class Camera;
class Canvas;
class Host;
class InputField;
class RectTransform;
class SettingsStore;
}  // namespace engine

namespace tutor {

class BabbleTts;
class FallbackTts;
class HostPermissions;
class ModelManager;
class PersianLabel;

enum class Tab : std::int32_t { Home = 0, Words = 1, Shop = 2, Profile = 3 };

class TutorApp : public engine::HostApp {
  public:
    // Settings key of the server URL.
    static constexpr std::string_view UrlKey = "tutor_url";
    // The backend used when no server URL is stored (a build setting).
    static constexpr std::string_view DefaultServer = VELUNORA_DEFAULT_SERVER;
    // The login screen shows the server URL field.
    static constexpr bool DevControls = true;
    static constexpr int PlacementQuestions = 7;
    static constexpr int VoiceCount = 8;

    struct Options {
        // Where the session token is kept; tests keep it in the data dir's file store.
        engine::SecureStore::Backend TokenStore = engine::SecureStore::Backend::Auto;
        // A server URL to use from this start on, applied as the server URL field would be (after the
        // saved-server migration). Empty: the stored one.
        std::string Server;
        // A theme to start in, stored as the theme setting ("dark", "light", "kids"). Empty: the stored one.
        std::string Theme;
    };

    // Without a host: conversations only, on the client and engines the caller sets (tools, tests).
    TutorApp();
    explicit TutorApp(engine::Host& host);
    TutorApp(engine::Host& host, Options options);
    ~TutorApp() override;
    TutorApp(const TutorApp&) = delete;
    TutorApp& operator=(const TutorApp&) = delete;

    // -- Host callbacks ----------------------------------------------------------------------------------
    // The start-up sequence: portrait, theme, world, canvas and screens, deep links, the saved server,
    // the client, then the login screen or the after-login sequence.
    void Start() override;
    // Every frame: the inset check, the conversation screen's animation and the voice label.
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;

    // -- Shell -------------------------------------------------------------------------------------------
    // Minutes of conversation the balance buys: 0 while the balance is unknown (-1) or negative.
    int Minutes() const;
    // The recogniser's input level 0..1; 0 before the engines exist.
    float MicLevel() const;
    // The error's message cut to its first 140 UTF-16 units, never inside a character.
    static std::string Short(const std::exception& e);
    // The key-value settings of the data dir, opened on first use.
    engine::SettingsStore& Settings();
    const ApiClient* Api() const { return api; }

    // The canvas (360 × 800 reference matched on width), its "UiRoot" and every screen, then
    // ComputeInsets and BuildScreens.
    void BuildCanvas();
    // Creates and registers every screen under uiRoot in registry order, all hidden.
    void BuildScreens();
    // A full-size registered screen: a "bg" box with a vertical stack padded for the insets (and for the
    // navigation bar when withNav).
    engine::RectTransform* NewScreen(std::string name, bool withNav);
    // Shows screen and hides every other registered screen; the navigation bar shows exactly when a tab
    // is given.
    void ShowScreen(engine::RectTransform* screen, std::optional<Tab> tab);
    // After a theme or inset change: every screen built again, the same screen shown (without a tab).
    void RebuildUi();
    // Name of the first active registered screen, "" when none.
    std::string ActiveScreenName() const;
    // Shows the registered screen of that name without a tab, or goes home when there is none.
    void RestoreScreen(const std::string& name);
    // Safe-area insets in canvas units (the top at least 24).
    void ComputeInsets();
    // ComputeInsets, then RebuildUi when an inset changed.
    void ApplyInsets();
    // The brand logo, size units tall; nothing when the resource is missing.
    void AddLogo(engine::RectTransform* parent, float size);

    void OnTab(Tab t);
    // The home sequence: home shown at once, then wallet, learner state, theme, due words and topics.
    void GoHome();
    engine::Task<void> GoHomeAsync();
    void OpenWords();
    void OpenShop();
    void OpenProfile();
    void OpenReview();
    // After sign-in or at a signed-in start: engines once, wallet, learner state, the kids theme, then
    // the speech packs or what follows sign-in. Failures land on the login screen.
    engine::Task<void> AfterLogin();
    // Applies the server URL field: a non-empty trimmed value, without trailing "/", becomes the base
    // URL and is stored.
    void UseServer();
    // Once per installation: forgets a stored development server URL so that DefaultServer applies.
    void MigrateSavedServer();

    // -- Deep links --------------------------------------------------------------------------------------
    struct Link {
        std::string Target;                         // lower case, "" for none
        std::map<std::string, std::string> Params;  // values percent-decoded
    };
    void HookDeepLinks();
    // "velunora://chat/x?scenario=cafe%20talk" → {"chat", {scenario: "cafe talk"}}. Never fails.
    static Link ParseLink(std::optional<std::string_view> url);
    // Runs and clears the pending link; nothing when none waits.
    void RunPendingLink();

    // A modal dialog with one button above everything under uiRoot.
    void ShowMessage(const std::string& title, const std::string& body);
    void ShowHomeScreen();
    void ShowConversationScreen();

    ApiClient* api = nullptr;  // the shell's own once started; tools and tests may set another
    ConversationOrchestrator convo;
    std::unique_ptr<ConversationScreen> conv = std::make_unique<ConversationScreen>();
    SherpaStt* sherpaStt = nullptr;
    SherpaTts* sherpa = nullptr;
    ITtsEngine* tts = nullptr;
    ModelManager* models = nullptr;
    LearnerState state;
    int balance = -1;
    float creditsPerMinute = 8.0f;

    engine::Canvas* canvas = nullptr;
    engine::RectTransform* uiRoot = nullptr;
    std::vector<engine::RectTransform*> screens;
    // TODO: the home screen, the conversation screen's view and the navigation bar are still to be
    // built; until then their roots are empty placeholders under their names.
    engine::RectTransform* homeRoot = nullptr;
    engine::RectTransform* convRoot = nullptr;
    engine::RectTransform* nav = nullptr;
    std::optional<Tab> navTab;  // the tab the navigation bar was last told to select
    engine::RectTransform *loginS = nullptr, *onboardS = nullptr, *introS = nullptr, *downloadS = nullptr,
                          *shopS = nullptr, *reviewS = nullptr, *wordsS = nullptr, *profileS = nullptr;
    // TODO: the stage (cameras, light, avatar) is still to be built; until then the avatar camera is a
    // camera with nothing to draw, so that the screens switch it as they will.
    engine::Camera* avatarCam = nullptr;
    int topInset = 0, bottomInset = 0;  // canvas units
    int lastW = -1, lastH = -1;         // pixels
    bool initialized = false;
    std::string pendingLink;
    bool loggedInUi = false;

    // -- Login and onboarding ----------------------------------------------------------------------------
    struct Choice {
        std::string Label;  // shown, Persian
        std::string Value;  // sent to the server
    };
    static const std::vector<Choice> Ages, Goals, Levels;

    void BuildLogin();
    void BuildOnboarding();
    void BuildIntro();
    // The code step when code, else the phone step (which also empties the code field and the status).
    void ShowLoginStep(bool code);
    engine::Task<void> OnRequestOtp();
    engine::Task<void> OnVerify();
    // Polls for the code SMS every 400 ms for up to 300 s while the code step shows and no newer watch
    // or code check has begun.
    engine::Task<void> WatchForSms();
    void StartOnboarding();
    void ShowStep();
    engine::Task<void> OnChoice(std::string value);

    engine::InputField *urlInput = nullptr, *phoneInput = nullptr, *codeInput = nullptr;
    engine::RectTransform *phoneGroup = nullptr, *codeGroup = nullptr;
    PersianLabel* loginStatus = nullptr;
    PersianLabel *onboardStep = nullptr, *onboardTitle = nullptr;
    engine::RectTransform* onboardOptions = nullptr;
    int step = 0;  // 0 age group, 1 goal, 2 level
    std::string ageGroup = "adult";
    std::string goal;
    std::string selfLevel = "A1";
    int smsWatch = 0;  // incrementing it ends any running watch

    // -- Turn control ------------------------------------------------------------------------------------
    // After sign-in: home when the learner has a goal or finished placement, otherwise onboarding.
    void Proceed();
    // Starts a conversation (free talk without scenario, a topic, or the placement conversation).
    void StartChat(const std::string& scenarioId, bool placement);
    void StartVoiceTurn();
    void SendTyped(const std::string& text);
    void StopListening();
    void InterruptSpeech();
    // Ends the conversation: the session summary (and in placement the level), then home.
    engine::Task<void> LeaveChat();
    // Speaks outside the conversation; failures are logged as "speak: …".
    engine::Task<void> SpeakAsync(std::string text, float speed);
    void SpeakWord(const std::string& word);
    // The on-device recogniser exists and has its models.
    bool SttReady() const;
    // Every frame: follows the synthesiser's voice and speed note.
    void UpdateVoiceButton();

    bool busy = false;
    bool interrupted = false;
    bool wasVoice = false;
    ConvState afterTurn = ConvState::Idle;
    bool placementMode = false;

  private:
    // Leading and trailing white space removed.
    static std::string Trim(std::string_view text);
    void BuildWorld();
    // Applies a server URL as the server URL field does.
    void SetServer(std::string_view value);
    void RefreshHome(int dueWords, int totalWords, const std::vector<ScenarioInfo>& topics);
    bool NeedsModels() const;
    void CheckPendingOrder();

    void SubscribeToConversation();
    engine::Task<void> RunTurn(std::optional<std::string> typedText);
    void ReportPlacementProgress();
    void RefreshVoiceLabel();

    engine::Host* host = nullptr;
    Options options;
    std::unique_ptr<engine::SettingsStore> settings;
    std::unique_ptr<ApiClient> ownedApi;
    std::unique_ptr<HostPermissions> permissions;
    std::unique_ptr<SherpaTts> ownedSherpa;
    std::unique_ptr<SherpaStt> ownedStt;
    std::unique_ptr<BabbleTts> babble;
    std::unique_ptr<FallbackTts> fallbackTts;
    std::unique_ptr<ModelManager> ownedModels;
    engine::Scene world;
    engine::Rect lastSafe;

    std::string shownVoice;
    std::string shownNote;
};

}  // namespace tutor
