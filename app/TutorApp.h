// TutorApp: the application controller and the one component the host runs. It owns every long-lived
// object (the backend client, the speech engines, the conversation orchestrator, the screens) and all
// navigation. Its public face is the app's operations; its state is private, one small struct per area.
//
// Where things go (one source, one state header per area, under app/):
//   Shell.cpp        ShellState.h         start-up, canvas and insets, screen registry, navigation, the
//                                         after-login and home sequences, deep links, failures, dialogs
//   Login.cpp        LoginUi.h            sign-in, the SMS watch, onboarding, the intro
//   TurnControl.cpp  ConversationState.h  conversations and their turns
//                    Session.h            balance, learner state (written by the sequences and turns)
//                    Engines.h            client, recogniser, synthesisers, speech packs
//   Stage.cpp        StageState.h         the stage, its cameras and the characters
//   Vocabulary.cpp   VocabularyUi.h       the word list, browsing and reviews
//   Profile.cpp      ProfileUi.h          the profile; Voices.cpp the English voice it cycles
//   Download.cpp, Shop.cpp, and the rest of Voices.cpp: the same pattern — the area's operations in its
//   .cpp, its state in a struct of its own header held as a private member below. An area reads another
//   area's state only through TutorApp's operations.
// Screens are objects in screens/ (conversation/ for the conversation screen and its sheets): each is
// built under its registered root, holds TutorApp&, calls its operations and never another screen.
// Long sequences started from callbacks go through Spawn (owned, cancelled with the app; a WorkScope
// where a newer load or leaving a screen must stop one); failures go through ReportFailure. Tests:
// tests/app/<Area>Test.cpp for an area's operations, tests/screens/ for a screen class, both on the whole
// app (tests/app/AppFixture.h, LearnerFixture.h for a learner on the development server); they find nodes
// by path and read the accessors at the end of the public section.
//
// Made on a host it runs the whole app from Start; tools and turn tests instead build only its canvas
// (BuildCanvas) and run conversations on the client and engines that they put in place (UseEngines).
//
// Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ConversationState.h"
#include "app/DeepLink.h"
#include "app/DownloadUi.h"
#include "app/Engines.h"
#include "app/LoginUi.h"
#include "app/OwnedTasks.h"
#include "app/ProfileUi.h"
#include "app/Session.h"
#include "app/ShellState.h"
#include "app/ShopUi.h"
#include "app/StageState.h"
#include "app/Tab.h"
#include "app/VocabularyUi.h"
#include "backend/ApiClient.h"
#include "conversation/ConversationController.h"
#include "conversation/ConversationOrchestrator.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Task.h"
#include "engine/host/HostApp.h"
#include "engine/io/SecureStore.h"
#include "engine/scene/Scene.h"
#include "speech/SherpaStt.h"
#include "speech/SherpaTts.h"

namespace engine {
class Camera;
class Host;
class RectTransform;
class SettingsStore;
}  // namespace engine

namespace tutor {

class HostPermissions;
class PersianLabel;

class TutorApp : public engine::HostApp, public ConversationController {
  public:
    // Settings key of the server URL.
    static constexpr std::string_view UrlKey = "tutor_url";
    // The backend used when no server URL is stored (a build setting).
    static constexpr std::string_view DefaultServer = VELUNORA_DEFAULT_SERVER;
    // The build shows development controls (the login screen's server URL field): on in development
    // builds, off in the learner's.
    static constexpr bool DevControls = VELUNORA_DEV_CONTROLS;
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

    explicit TutorApp(engine::Host& host);
    TutorApp(engine::Host& host, Options options);
    // Cancels every sequence still running and unhooks the host's handlers.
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

    // -- Owned work and failures -------------------------------------------------------------------------
    // Keeps a long sequence started from a callback until it ends; what escapes it is logged as
    // "<flow>: <message>" (a cancellation never). Build the task with Lifetime() (or a WorkScope's token).
    void Spawn(engine::Task<void> task, std::string flow) override;
    // Cancelled when the app goes away.
    engine::CancellationToken Lifetime() const override { return tasks.Lifetime(); }
    // Where a failure goes: a Persian line or, without a line, only the log as "<flow>: <message>". On
    // the line a failure of known cause (no connection, a refused number or code, a rate limit, a server
    // error) reads KnownPrefix (Prefix when unset) + its sentence, any other Prefix + Short of the message
    // + Suffix; the message itself goes to the log either way.
    struct FailureSink {
        std::string_view Flow;
        PersianLabel* Line = nullptr;
        std::string Prefix;
        std::string Suffix;
        std::optional<std::string> KnownPrefix;
    };
    // The one way a flow's failure reaches the learner or the log. A cancellation is never reported: a
    // flow lets it pass untouched (its owner may be gone).
    void ReportFailure(const std::exception& e, const FailureSink& to);

    // -- Shell -------------------------------------------------------------------------------------------
    // Minutes of conversation the balance buys: 0 while the balance is unknown (-1) or negative.
    int Minutes() const override;
    // The recogniser's input level 0..1; 0 before the engines exist.
    float MicLevel() const override;
    // The error's message cut to its first 140 UTF-16 units, never inside a character.
    static std::string Short(const std::exception& e);
    // The key-value settings of the data dir, opened on first use.
    engine::SettingsStore& Settings();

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
    // After a theme or inset change: every screen built again, the same screen shown (without a tab), and
    // every open message dialog built again above them with the same texts.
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
    engine::Task<void> GoHomeAsync(engine::CancellationToken ct);
    void OpenWords();
    void OpenShop() override;
    void OpenProfile();
    void OpenReview();
    // After sign-in or at a signed-in start: engines once, wallet, learner state, the kids theme, then
    // the speech packs or what follows sign-in. Failures land on the login screen.
    engine::Task<void> AfterLogin(engine::CancellationToken ct);
    // Applies the server URL field: a non-empty trimmed value, without trailing "/", becomes the base
    // URL and is stored.
    void UseServer();
    // Once per installation: forgets a stored development server URL so that DefaultServer applies.
    void MigrateSavedServer();

    // -- Deep links --------------------------------------------------------------------------------------
    using Link = DeepLink;
    void HookDeepLinks();
    // "velunora://chat/x?scenario=cafe%20talk" → {"chat", {scenario: "cafe talk"}}. Never fails.
    static Link ParseLink(std::optional<std::string_view> url);
    // Runs and clears the pending link; nothing when none waits.
    void RunPendingLink();

    // A modal dialog with one button above everything under uiRoot (the navigation bar included) until
    // that button closes it; it survives a rebuild, drawn again in the theme of the moment.
    void ShowMessage(const std::string& title, const std::string& body);
    void ShowHomeScreen();
    void ShowConversationScreen();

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
    engine::Task<void> OnRequestOtp(engine::CancellationToken ct);
    engine::Task<void> OnVerify(engine::CancellationToken ct);
    // Polls for the code SMS every 400 ms for up to 300 s while the code step shows; a newer watch or a
    // code check cancels it (and then ends the plugin's watch itself).
    engine::Task<void> WatchForSms(engine::CancellationToken ct);
    void StartOnboarding();
    void ShowStep();
    engine::Task<void> OnChoice(std::string value, engine::CancellationToken ct);

    // -- Turn control ------------------------------------------------------------------------------------
    // After sign-in: home when the learner has a goal or finished placement, otherwise onboarding.
    void Proceed();
    // Starts a conversation (free talk without scenario, a topic, or the placement conversation).
    void StartChat(const std::string& scenarioId, bool placement);
    void StartVoiceTurn() override;
    void SendTyped(const std::string& text) override;
    void StopListening() override;
    void InterruptSpeech() override;
    // Ends the conversation: the session summary (and in placement the level), then home.
    engine::Task<void> LeaveChat(engine::CancellationToken ct) override;
    // Speaks outside the conversation; failures are logged as "speak: …".
    engine::Task<void> SpeakAsync(std::string text, float speed, engine::CancellationToken ct) override;
    void SpeakWord(const std::string& word) override;
    // The on-device recogniser exists and has its models.
    bool SttReady() const;
    // Every frame: follows the synthesiser's voice and speed note.
    void UpdateVoiceButton();

    // The voice number in use for the character on stage.
    int CurrentVoice() const override { return stage.currentVoice; }
    ApiClient* Backend() override { return engines.api; }

    // -- Vocabulary (Vocabulary.cpp) ----------------------------------------------------------------------
    // The word list "Words": title, count line, review button, scrolling list of rows.
    void BuildWords();
    // Reloads and redraws the list; a failure shows on the count line.
    engine::Task<void> LoadWords(engine::CancellationToken ct);
    // One row of the list: the word, its meaning (or "—"), its status tag; tapping it browses from there.
    void WordRow(engine::RectTransform* parent, const VocabWord& w, int index);
    // The card screen "Review", for a review and for browsing (swipes step only while browsing).
    void BuildReview();
    // Browses the last loaded list from the word at index.
    void BrowseWords(int index);
    void ShowBrowseCard();
    // Moves the browse by dir (+1 next, −1 previous) when that card exists.
    void StepBrowse(int dir);
    void NavButton(engine::RectTransform* row, std::string_view label, std::string_view fill,
                   std::string_view fg, std::function<void()> onClick);
    // Loads up to ten due cards and shows the first; a failure leaves the empty state with its line.
    engine::Task<void> StartReview(engine::CancellationToken ct);
    void ShowCard();
    // The answer and the four grade buttons.
    void RevealCard();
    void AnswerButton(engine::RectTransform* row, std::string_view label, int quality, std::string_view fill,
                      std::string_view fg);
    // Sends the grade of the card shown and moves on; a refused grade is logged ("review: …") and not
    // counted.
    engine::Task<void> Answer(int quality, engine::CancellationToken ct);
    // Speaks the word of the card shown.
    void OnPronounce();

    // -- Profile and voices (Profile.cpp, Voices.cpp) ------------------------------------------------------
    void BuildProfile();
    // Rebuilds the profile from the app's state: level, theme buttons (not in kids), voice, packs, sign-out.
    void LoadProfile();
    // One theme option; choosing it stores it as the adult theme, rebuilds the UI and returns here.
    void ThemeButton(engine::RectTransform* row, std::string_view label, std::string_view theme);
    // Forgets the session and shows the login screen at its phone step.
    void SignOut();
    // The English voice one step on ("kitten" → "piper" → "kokoro" → "kitten"), stored as the learner's.
    void CycleVoice();
    // The profile's voice line from the synthesiser's English voice.
    void RefreshVoiceLabel();

    // -- Voice selection (Voices.cpp) --------------------------------------------------------------------
    // Settings key of the current character's chosen speaker: "voice_" + its id.
    std::string VoiceKey() const;
    // No speaker is stored for the current character: its own default speaks.
    bool UsesDefaultVoice() override;
    // The synthesiser exists and has the quality voice, the one voice that takes a speaker.
    bool QualityVoiceInstalled() const override;
    // The quality voice is installed and in use: only then does choosing a speaker change what is heard.
    bool VoicePickerWorks() const override;
    // Chooses speaker (0-based) for the current character, stored and passed to the orchestrator.
    void SetVoice(int speaker) override;
    // Back to the character's own speaker; the stored choice is forgotten.
    void ResetVoice() override;
    // Speaks a greeting with speaker, then goes back to the chosen one.
    engine::Task<void> PreviewVoice(int speaker, engine::CancellationToken ct) override;

    // -- Shop (Shop.cpp) -------------------------------------------------------------------------------
    // Settings key of the payment order waiting for its outcome (0 or absent: none).
    static constexpr std::string_view PendingOrderKey = "pending_order";
    // The shop screen "Shop": title, explanation, status line, the list of packages.
    void BuildShop();
    // Empties the list and the status line, then one row per package in the backend's order; a failure
    // shows on the status line.
    engine::Task<void> LoadShop(engine::CancellationToken ct);
    // One package: its minutes, credits and price; a tap buys it.
    void PackageRow(const PackageInfo& pack);
    // Starts an order for pack, stores its id as the pending order and opens the payment page in the
    // browser; a failure shows on the status line.
    engine::Task<void> BuyZarinpal(PackageInfo pack, engine::CancellationToken ct);
    // Asks for the pending order's outcome (up to six times, 1.5 s apart) when there is one and the
    // learner is signed in: paid credits the balance, paid or failed clears the order and says so; an
    // order still open or a failed request keeps it for the next return to the app.
    void CheckPendingOrder();
    engine::Task<void> CheckPendingOrderAsync(engine::CancellationToken ct);
    // The recommended package (the second of the backend's list, or the only one) into the credits
    // sheet's labels; a failure is logged as "packages: …" and the labels keep their text.
    void FillCreditsPackage(PersianLabel* name, PersianLabel* price) override;
    PersianLabel* ShopStatus() const { return shop.shopStatus; }

    // -- Speech packs (Download.cpp) and the quality voice (Voices.cpp) -----------------------------------
    // The "Download" screen: title, explanation, the progress bar, the status line, the buttons.
    void BuildDownload();
    // Shows the download screen: required, the missing required packs of the manifest NeedsModels
    // fetched, with the skip button; otherwise the manifest fetched anew and every missing pack offered.
    engine::Task<void> ShowDownload(bool required, engine::CancellationToken ct);
    // The offer: one button for all packs with the skip button when required, else one per pack and back.
    void BuildDownloadButtons(const std::vector<ModelPack>& packs, bool required);
    // Installs packs one after another with the progress shown; a stop or failure offers them again (the
    // partial file stays, so the next attempt resumes). A second run while one runs is ignored.
    engine::Task<void> RunInstall(std::vector<ModelPack> packs, bool required, engine::CancellationToken ct);
    // The bar's fill over the right part f (clamped to 0..1) of the track.
    void SetProgress(float f);
    // Megabytes in Persian digits: rounded to nearest with halves to even, at least 1.
    static std::string Mb(std::int64_t bytes);
    // The recogniser's packs that are missing, installed in manifest order; progress 0..1 over them all.
    // Failures and cancellation pass to the caller.
    engine::Task<void> InstallStt(std::function<void(float)> progress, engine::CancellationToken ct) override;
    // The quality voice pack installed (again, even when it is), then taken into use; fails with "voice
    // pack is not published" when the manifest has none.
    engine::Task<void> InstallQualityVoice(std::function<void(float)> progress,
                                           engine::CancellationToken ct) override;
    // The synthesiser back on the quality voice with a fresh speed check; the learner's voice forgotten.
    void OnVoicePackInstalled();
    const DownloadUi& DownloadView() const { return download; }

    // -- Stage and characters (Stage.cpp) -----------------------------------------------------------------
    // The cameras' clear colours from the theme ("stage", "bg").
    void ApplyStageColors();
    // The stage camera on (over the top band of the screen, the theme's stage ratio) or off.
    void ShowStage(bool visible);
    // The character manager for the current client (made anew when the client changed).
    CharacterManager& Chars();
    // Restores the last character in the background: the saved one, then the built-in one, else the
    // primitive face stays.
    void AttachCharacter();
    // Loads the character's file and puts it on stage (the new avatar handed over before the old one
    // goes), saving it as the last character; false when there is no file or no avatar kind takes it
    // (logged).
    engine::Task<bool> ShowCharacter(std::string id, std::string name, std::string persona, int voice,
                                     bool male, engine::CancellationToken ct);
    // The catalogue from the backend; a failure is logged and the old list kept.
    engine::Task<void> RefreshCharacters(engine::CancellationToken ct) override;
    engine::Task<engine::SpritePtr> CharacterThumb(const TutorCharacter& c) override;
    bool CharacterInstalled(const TutorCharacter& c) override;
    engine::Task<void> DownloadCharacter(const TutorCharacter& c, std::function<void(float)> progress,
                                         engine::CancellationToken ct) override;
    engine::Task<bool> UseCharacter(const TutorCharacter& c, engine::CancellationToken ct) override;
    // Spends credits on c (c must outlive the task); failures such as too few credits fault the task.
    engine::Task<void> UnlockCharacter(TutorCharacter& c, engine::CancellationToken ct) override;
    const std::vector<TutorCharacter>& Characters() const override { return stage.characters; }
    const std::string& CurrentCharacter() const override { return stage.currentCharacter; }

    // -- Engines put in place by the caller (tools, turn tests) ---------------------------------------
    // The client and engines conversations run on (and the orchestrator initialised with them).
    void UseEngines(ApiClient& api, SherpaStt* stt, ITtsEngine* tts, SherpaTts* sherpa = nullptr);
    // The balance as a turn's "done" event sets it.
    void SetBalance(int credits);

    // -- Read-only views (tests, tools) ------------------------------------------------------------------
    ApiClient* Api() const { return engines.api; }
    ConversationOrchestrator& Orchestrator() { return orchestrator; }
    ConversationScreen& Conversation() const { return *conversationScreen; }
    SherpaTts* Synthesiser() const { return engines.sherpa; }
    SherpaStt* Recogniser() const { return engines.stt; }
    ModelManager* Models() const { return engines.models; }
    int Balance() const { return session.balance; }
    float CreditsPerMinute() const { return session.creditsPerMinute; }
    const LearnerState& Learner() const { return session.state; }
    bool Initialized() const { return shell.initialized; }
    bool LoggedInUi() const { return shell.loggedInUi; }
    const std::string& PendingLink() const { return shell.pendingLink; }
    int TopInset() const { return shell.topInset; }
    int BottomInset() const { return shell.bottomInset; }
    const std::vector<engine::RectTransform*>& Screens() const { return shell.screens; }
    // The registered screen root of that name, null when none.
    engine::RectTransform* Screen(std::string_view name) const;
    engine::RectTransform* UiRoot() const { return shell.uiRoot; }
    engine::RectTransform* NavRoot() const;
    HomeScreen& HomeView() const { return *shell.home; }
    // The tab the navigation bar was last told to select.
    std::optional<Tab> SelectedTab() const;
    engine::Camera* AvatarCamera() const { return stage.avatarCam; }
    engine::Camera* BackgroundCamera() const { return stage.bgCam; }
    // The scene the stage lives in, and the object of the avatar the orchestrator speaks through.
    engine::Scene& World() { return world; }
    engine::Node* StageAvatarObject() const { return stage.avatarObject; }
    bool TurnBusy() const { return conversation.busy; }
    bool PlacementMode() const { return conversation.placementMode; }
    // An SMS watch runs (started by a code request, not yet ended or cancelled).
    bool SmsWatchActive() const { return login.smsWatch != nullptr; }
    // Sequences started through Spawn that have not ended.
    std::size_t RunningTasks() { return tasks.Running(); }

  private:
    // The message dialog's nodes under uiRoot for one open message.
    void BuildMessage(ShellState::Message& message);
    void CloseMessage(std::uint64_t id);
    // Puts the open message dialogs back on top, oldest first.
    void RaiseMessages();
    void BuildWorld();
    engine::Task<void> AttachCharacterAsync(engine::CancellationToken ct);
    // Undoes what BuildWorld hooked on the host.
    void UnhookStage();
    // Applies a server URL as the server URL field does.
    void SetServer(std::string_view value);
    // After-login failure with an ended session: signed out, back to the phone step with the note.
    void EndExpiredSession();
    void RefreshHome(int dueWords, int totalWords, const std::vector<ScenarioInfo>& topics);
    // The manifest fetched; true when a required pack is missing and the learner has not skipped them.
    engine::Task<bool> NeedsModels();
    // The speech pack manager, made with the client when the engines were put in place without one.
    ModelManager& PackManager();

    void SubscribeToConversation();
    engine::Task<void> RunTurn(std::optional<std::string> typedText, engine::CancellationToken ct);
    void ReportPlacementProgress();

    engine::Host* host = nullptr;
    Options options;
    std::unique_ptr<engine::SettingsStore> settings;
    std::unique_ptr<HostPermissions> permissions;
    engine::Scene world;

    Engines engines;
    ConversationOrchestrator orchestrator;
    // Made with the screens (BuildScreens), again at every rebuild.
    std::unique_ptr<ConversationScreen> conversationScreen;

    ShellState shell;
    Session session;
    LoginUi login;
    ConversationState conversation;
    StageState stage;
    VocabularyUi vocab;
    ProfileUi profile;
    ShopUi shop;
    DownloadUi download;

    // Last, so that its tasks are cancelled before anything they use goes.
    OwnedTasks tasks;
};

}  // namespace tutor
