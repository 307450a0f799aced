// TutorApp: the shell — start-up, the persisted server setting, the canvas and the safe-area insets, the
// screen registry and navigation, the after-login and home sequences, deep links, the message dialog and
// the small shared utilities.
#include <algorithm>
#include <cmath>

#include "app/ApiPackSource.h"
#include "app/FailureText.h"
#include "app/HostPermissions.h"
#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/host/Host.h"
#include "engine/io/DataDir.h"
#include "engine/io/Resources.h"
#include "engine/io/SettingsStore.h"
#include "engine/io/StringUtil.h"
#include "engine/io/Utf16.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "screens/HomeScreen.h"
#include "screens/NavBar.h"
#include "speech/BabbleTts.h"
#include "speech/FallbackTts.h"
#include "speech/ModelManager.h"
#include "ui/PersianLabel.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;

namespace {

// Set to 1 once MigrateSavedServer has run, so that it acts a single time per settings store.
constexpr std::string_view MigratedKey = "server_default_v2";
constexpr std::string_view AdultThemeKey = "theme_adult";
constexpr std::string_view LogoResource = "Brand/velunora-logo";
// The Android emulator's address of the machine it runs on.
constexpr std::string_view EmulatorHost = "10.0.2.2";

const char* kSessionExpired = "نشست شما منقضی شده است. دوباره وارد شوید.";
const char* kNoConnection = "اتصال به سرور برقرار نشد: ";

// Rounds to the nearest integer, a half to the even neighbour.
int RoundHalfEven(double x) {
    // Examples: 2.5 has the even floor 2 and gives 2; 3.5 has the odd floor 3 and gives 4; -0.5
    // has the floor -1 and gives 0.
    const double floor = std::floor(x);
    const double fraction = x - floor;
    if (fraction > 0.5) return static_cast<int>(floor) + 1;
    if (fraction < 0.5) return static_cast<int>(floor);
    return std::fmod(floor, 2.0) == 0 ? static_cast<int>(floor) : static_cast<int>(floor) + 1;
}

bool IsPrivate192(std::string_view host) {
    // Four dotted decimal parts of at most three digits, each 0..255, the first two 192.168.
    int parts[4] = {-1, -1, -1, -1};
    int part = 0;
    int digits = 0;
    for (char c : host) {
        if (c == '.') {
            // A dot must follow at least one digit, which refuses "192..1.5", and a fourth dot
            // would take part past the end of the array.
            if (digits == 0 || ++part > 3) return false;
            digits = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 3) return false;
        // -1 marks a part with no digit yet, so the first digit starts from 0. For "192" the value
        // goes 1, 19, 192. The limit of three digits keeps it under 1000, far from overflow.
        parts[part] = (parts[part] < 0 ? 0 : parts[part] * 10) + (c - '0');
        if (parts[part] > 255) return false;
    }
    // digits is 0 after a trailing dot, so "192.168.1." fails here although part has reached 3.
    return part == 3 && digits > 0 && parts[0] == 192 && parts[1] == 168;
}

// A plain-HTTP address of this machine, the local network or the emulator's host: what development
// builds stored before the default server existed.
bool IsDevelopmentServer(std::string_view url) {
    // The scheme is compared without regard to case. An https address does not match, so it is
    // never taken for a development server.
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    std::string host(url.substr(scheme.size(), url.find_first_of(":/?#", scheme.size()) - scheme.size()));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host == "127.0.0.1" || host == "localhost" || host == EmulatorHost || IsPrivate192(host);
}

}  // namespace

// ==== construction and the host callbacks ===========================================================

Engines::Engines() = default;
Engines::~Engines() = default;
ShellState::ShellState() = default;
ShellState::~ShellState() = default;

TutorApp::TutorApp(engine::Host& h) : TutorApp(h, Options()) {}

TutorApp::TutorApp(engine::Host& h, Options o)
    : host(&h), options(std::move(o)), permissions(std::make_unique<HostPermissions>(h)) {
    SubscribeToConversation();
}

TutorApp::~TutorApp() {
    // Everything still running stops here, while what it used still exists; it unwinds on its next frame
    // without touching the app.
    tasks.Cancel();
    orchestrator.Interrupt();
    // The registered handler captures this app, so it must not outlive it. 0 means that none is
    // registered.
    if (host != nullptr && shell.linkHandler != 0) host->RemoveDeepLinkHandler(shell.linkHandler);
    UnhookStage();
    // Theme was given a pointer to this store in Start; it is taken back before the member is
    // destroyed.
    if (settings) Theme::UseSettings(nullptr);
}

// Creates the store on first use, so callers need not care about order. The destructor tests the
// pointer itself and so does not create one just to close.
engine::SettingsStore& TutorApp::Settings() {
    if (!settings) settings = std::make_unique<engine::SettingsStore>();
    return *settings;
}

// The order matters: the theme is chosen before any widget is built with its colours, the saved
// address is migrated before the client reads it, and the client exists before the login screen
// shows its address. A stored sign-in then leads to AfterLogin, anything else to the login screen.
void TutorApp::Start() {
    if (host == nullptr) throw engine::InvalidOperation("the app was started without a host");
    host->SetOrientation(engine::ScreenOrientation::Portrait);
    Theme::UseSettings(&Settings());
    if (options.Theme.empty()) {
        Theme::Load(Settings().GetText(Theme::SettingKey, "dark"));
    } else {
        Theme::Set(options.Theme);
    }
    BuildWorld();
    AttachCharacter();
    BuildCanvas();
    HookDeepLinks();
    // If this removes the saved address, the GetText below falls back to DefaultServer.
    MigrateSavedServer();
    engines.ownedApi =
        std::make_unique<ApiClient>(Settings().GetText(UrlKey, DefaultServer),
                                    engine::SecureStore(engine::DataDir::Path(), options.TokenStore));
    engines.api = engines.ownedApi.get();
    // A server given in the options goes through SetServer, so it is also saved, and a session
    // held for a different address is logged out before IsLoggedIn is asked below.
    if (!options.Server.empty()) SetServer(options.Server);
    login.urlInput->SetText(engines.api->BaseUrl);
    if (engines.api->IsLoggedIn()) {
        Spawn(AfterLogin(Lifetime()), "after login");
    } else {
        ShowScreen(shell.login, std::nullopt);
    }
}

void TutorApp::Update() {
    if (host != nullptr && shell.uiRoot != nullptr) {
        // A safe area can change without the size (a gesture bar shown or hidden): it moves the insets too.
        const int w = host->ScreenWidth(), h = host->ScreenHeight();
        // Compared on each update, but the work is done only when something differs. The new
        // values are stored first, so one change is handled once.
        if (w != shell.lastW || h != shell.lastH || !(host->SafeArea() == shell.lastSafe)) {
            shell.lastW = w;
            shell.lastH = h;
            shell.lastSafe = host->SafeArea();
            ApplyInsets();
        }
    }
    if (conversationScreen) conversationScreen->Tick(static_cast<float>(engine::Time::DeltaTime()));
    UpdateVoiceButton();
}

void TutorApp::OnApplicationFocus(bool hasFocus) {
    // Nothing is checked until AfterLogin has set up the engines; before that, gaining focus does
    // nothing.
    if (hasFocus && shell.initialized) CheckPendingOrder();
}

// Keeps pointers to engines that the caller owns, so they must outlive their use here. While
// shell.initialized is false, a later AfterLogin puts its own recogniser and voices in their place
// but keeps this client.
void TutorApp::UseEngines(ApiClient& api, SherpaStt* stt, ITtsEngine* tts, SherpaTts* sherpa) {
    engines.api = &api;
    engines.stt = stt;
    engines.tts = tts;
    engines.sherpa = sherpa;
    orchestrator.Init(&api, stt, tts);
}

// Stores the balance first, since Minutes computes from it, then passes the result on if the
// conversation screen exists.
void TutorApp::SetBalance(int credits) {
    session.balance = credits;
    if (conversationScreen) conversationScreen->SetCredits(Minutes());
}

// ==== owned work and failures =======================================================================

void TutorApp::Spawn(engine::Task<void> task, std::string flow) {
    tasks.Spawn(std::move(task), std::move(flow));
}

// Logs in every case; without a Line the failure ends there. A failure with a known sentence is
// shown after KnownPrefix, or after Prefix when that is not set. Otherwise the shortened message
// stands between Prefix and Suffix.
void TutorApp::ReportFailure(const std::exception& e, const FailureSink& to) {
    // The message stays as the client wrote it (callers match it); the learner reads a sentence instead
    // when the cause is known, and the message itself only where nothing better can be said.
    engine::Log::Warning(std::string(to.Flow) + ": " + e.what());
    if (to.Line == nullptr) return;
    if (std::optional<std::string> sentence = FailureSentence(e)) {
        to.Line->SetValue(to.KnownPrefix.value_or(to.Prefix) + *sentence);
    } else {
        to.Line->SetValue(to.Prefix + Short(e) + to.Suffix);
    }
}

// ==== small shared utilities ========================================================================

int TutorApp::Minutes() const {
    // A balance not yet known (-1) counts as no minutes. The price is taken as at least 1, which
    // rules out a division by zero. Fractions are dropped: 100 credits at 8 per minute are 12.5
    // and give 12.
    if (session.balance < 0) return 0;
    return static_cast<int>(session.balance / std::max(session.creditsPerMinute, 1.0f));
}

float TutorApp::MicLevel() const {
    // There is no recogniser until AfterLogin or UseEngines sets one; until then the level reads
    // as silence.
    return engines.stt != nullptr ? engines.stt->Level() : 0.0f;
}

std::string TutorApp::Short(const std::exception& e) {
    return engine::Utf16::Prefix(e.what(), 140);
}

// ==== canvas, insets and the screen registry ========================================================

void TutorApp::BuildCanvas() {
    shell.canvas = host->Ui().CreateCanvas("Canvas");
    shell.canvas->SetReferenceResolution({360, 800});
    // With a match of 0 the width alone sets the scale, so the layout is 360 units wide on every
    // screen. ComputeInsets divides by the same 360 and has to change with it.
    shell.canvas->SetMatchWidthOrHeight(0);
    // The UI system routes pointer input itself; there is no separate event system to create.
    shell.uiRoot = UiKit::Obj("UiRoot", &shell.canvas->rectTransform());
    UiKit::Stretch(shell.uiRoot);
    // Recorded here so that the first Update finds no difference and does not rebuild what was
    // just built.
    shell.lastW = host->ScreenWidth();
    shell.lastH = host->ScreenHeight();
    shell.lastSafe = host->SafeArea();
    ComputeInsets();
    BuildScreens();
}

void TutorApp::ComputeInsets() {
    // Turns pixels into layout units. On 1080 by 2400 the scale is 3; a safe area with y 60 and
    // height 2250 leaves 90 pixels above it, so the top inset is 30 and the bottom one 20. The
    // lower limit of 0.1 keeps the division valid if the width is 0, and the top inset is never
    // below 24.
    const double scale = std::max(host->ScreenWidth() / 360.0, 0.1);
    const engine::Rect& safe = host->SafeArea();
    const double top = (host->ScreenHeight() - (double(safe.height) + double(safe.y))) / scale;
    shell.topInset = std::max(RoundHalfEven(top), 24);
    shell.bottomInset = RoundHalfEven(double(safe.y) / scale);
}

void TutorApp::ApplyInsets() {
    const int top = shell.topInset, bottom = shell.bottomInset;
    ComputeInsets();
    // The insets are built into the screens' padding, so a change means building them anew. A
    // change that rounds to the same units costs nothing.
    if (top != shell.topInset || bottom != shell.bottomInset) RebuildUi();
}

void TutorApp::BuildScreens() {
    // Expects an empty uiRoot and an empty screen list, because it only appends; RebuildUi clears
    // both first. The conversation screen is the exception: its object survives and only its
    // widgets are made again.
    shell.home = std::make_unique<HomeScreen>(*this, shell.uiRoot);
    shell.screens.push_back(shell.home->Root());
    // Transparent: the stage and the background camera's colour show through. A rebuild draws the same
    // conversation again, so the learner keeps what they were reading and a turn in flight goes on.
    const bool fresh = !conversationScreen;
    if (fresh) {
        conversationScreen =
            std::make_unique<ConversationScreen>(*this, shell.uiRoot, shell.topInset, shell.bottomInset);
    } else {
        conversationScreen->Rebuild(shell.uiRoot, shell.topInset, shell.bottomInset);
    }
    shell.conversationRoot = conversationScreen->Root();
    shell.screens.push_back(shell.conversationRoot);

    BuildLogin();
    BuildOnboarding();
    BuildIntro();
    BuildDownload();
    BuildShop();
    BuildReview();
    BuildWords();
    BuildProfile();

    // The bar is not in the screen list, so ShowScreen switches it on and off separately.
    shell.nav = std::make_unique<NavBar>(shell.uiRoot, shell.bottomInset, [this](Tab t) { OnTab(t); });

    // Leaves everything hidden: whoever builds the screens must follow with ShowScreen.
    for (RectTransform* screen : shell.screens)
        screen->SetActive(false);
    shell.nav->Root()->SetActive(false);
    if (fresh) conversationScreen->SetCredits(Minutes());
    ApplyStageColors();
}

RectTransform* TutorApp::NewScreen(std::string name, bool withNav) {
    RectTransform* screen = UiKit::Box(shell.uiRoot, "bg", 0, std::nullopt, std::move(name), true);
    UiKit::Stretch(screen);
    int bottom = shell.bottomInset;
    // Keeps the content clear of the bar: its height plus the bottom inset, or 16 if that is
    // larger. RefreshHome passes the same sum to the home screen, so the two must stay in step.
    // The padding below adds another 16.
    if (withNav) bottom = Theme::Size().navBar + std::max(shell.bottomInset, 16);
    UiKit::VStack(screen, 16, UiKit::Pad(16, shell.topInset + 8, 16, bottom + 16),
                  engine::TextAnchor::UpperLeft, true);
    shell.screens.push_back(screen);
    return screen;
}

void TutorApp::ShowScreen(RectTransform* screen, std::optional<Tab> tab) {
    // Exactly the given screen ends up active; null hides them all. Without a tab the bar is
    // hidden as well.
    for (RectTransform* s : shell.screens)
        s->SetActive(s == screen);
    // The null test matters before the screens are built, when conversationRoot may be null too
    // and the two would compare equal.
    const bool conversationShown = screen != nullptr && screen == shell.conversationRoot;
    ShowStage(conversationShown);
    if (shell.nav) {
        shell.nav->Root()->SetActive(tab.has_value());
        if (tab) {
            shell.nav->Select(*tab);
            shell.nav->Root()->SetAsLastSibling();
            RaiseMessages();  // a dialog stays modal over the bar
        }
    }
    // The first sibling is drawn first, so an open dialog under the same root stays above the
    // conversation.
    if (conversationShown) screen->SetAsFirstSibling();
}

void TutorApp::ShowHomeScreen() {
    ShowScreen(shell.home->Root(), Tab::Home);
}

void TutorApp::ShowConversationScreen() {
    ShowScreen(shell.conversationRoot, std::nullopt);
}

std::string TutorApp::ActiveScreenName() const {
    for (const RectTransform* screen : shell.screens)
        if (screen->activeSelf()) return screen->name;
    // No screen is active, for example right after BuildScreens. RestoreScreen finds no screen for
    // the empty name and goes home.
    return "";
}

RectTransform* TutorApp::Screen(std::string_view name) const {
    for (RectTransform* screen : shell.screens)
        if (screen->name == name) return screen;
    return nullptr;
}

RectTransform* TutorApp::NavRoot() const {
    return shell.nav ? shell.nav->Root() : nullptr;
}

std::optional<Tab> TutorApp::SelectedTab() const {
    return shell.nav ? shell.nav->Selected() : std::nullopt;
}

// Brings the screen back without its tab, so the bar stays hidden. It does not load content
// either; callers that need it open the screen again themselves.
void TutorApp::RestoreScreen(const std::string& name) {
    if (RectTransform* screen = Screen(name)) {
        ShowScreen(screen, std::nullopt);
        return;
    }
    GoHome();
}

void TutorApp::RebuildUi() {
    // Must be read before the clearing below destroys the screens that carry the names.
    const std::string name = ActiveScreenName();
    // The bar is rebuilt too; the tab it showed goes with it until the next navigation selects one.
    UiKit::Clear(shell.uiRoot);
    // These pointers refer to destroyed widgets now, and BuildScreens appends to the list.
    shell.screens.clear();
    BuildScreens();
    // Before the first AfterLogin has set up the engines, the login screen is the one shown,
    // whichever was active.
    if (shell.initialized) {
        RestoreScreen(name);
    } else {
        ShowScreen(shell.login, std::nullopt);
    }
    // What the learner was reading stays: each open message, in the new theme.
    for (ShellState::Message& message : shell.messages)
        BuildMessage(message);
}

void TutorApp::AddLogo(RectTransform* parent, float size) {
    engine::SpritePtr logo = engine::Resources::TryLoadSprite(LogoResource);
    // A missing logo is no failure: the screen is simply built without it.
    if (!logo) return;
    auto* image = UiKit::Obj("Logo", parent)->AddComponent<engine::Image>();
    image->SetSprite(logo, std::string(LogoResource));
    image->color = engine::Color::White();
    image->preserveAspect = true;
    image->raycastTarget = false;
    UiKit::Size(&image->rectTransform(), size, -1, -1, -1, size);
}

// ==== navigation =====================================================================================

void TutorApp::OnTab(Tab t) {
    switch (t) {
        case Tab::Home:
            GoHome();
            break;
        case Tab::Words:
            OpenWords();
            break;
        case Tab::Shop:
            OpenShop();
            break;
        case Tab::Profile:
            OpenProfile();
            break;
    }
}

// The screen appears at once and fills when the load ends. Restart cancels a load still running
// from an earlier visit, so an old answer cannot overwrite a newer one. The shop and the review
// work the same way, each with its own scope.
void TutorApp::OpenWords() {
    ShowScreen(shell.words, Tab::Words);
    Spawn(LoadWords(vocab.listLoad.Restart(Lifetime())), "vocab");
}
void TutorApp::OpenShop() {
    ShowScreen(shell.shop, Tab::Shop);
    Spawn(LoadShop(shop.load.Restart(Lifetime())), "packages");
}
void TutorApp::OpenProfile() {
    ShowScreen(shell.profile, Tab::Profile);
    LoadProfile();
}
void TutorApp::OpenReview() {
    // The review has no tab of its own and keeps Words selected.
    ShowScreen(shell.review, Tab::Words);
    Spawn(StartReview(vocab.reviewLoad.Restart(Lifetime())), "review");
}

void TutorApp::GoHome() {
    Spawn(GoHomeAsync(Lifetime()), "home");
}

engine::Task<void> TutorApp::GoHomeAsync(engine::CancellationToken ct) {
    // The screen is shown before any request, so a slow or failing server does not hold up
    // navigation. From here on loggedInUi lets deep links run as they arrive, and one that was
    // waiting runs now.
    ShowHomeScreen();
    shell.loggedInUi = true;
    if (!shell.pendingLink.empty()) RunPendingLink();
    try {
        // The wallet and the learner state are required: if either fails, the outer handler logs
        // it and RefreshHome is not reached, so the home screen keeps what it showed.
        WalletResponse wallet = co_await engines.api->GetWallet(ct);
        session.balance = wallet.balance;
        session.creditsPerMinute = wallet.credits_per_minute;
        session.state = co_await engines.api->GetLearnerState(ct);
        const bool child = session.state.age_group == "child";
        // The theme follows the age group in both directions: a child gets kids, anyone else
        // returns to the saved adult theme, or dark if none was saved. RebuildUi restores the
        // screen without a tab, so ShowHomeScreen has to follow to bring the bar back.
        if (child != Theme::Kids()) {
            Theme::Set(child ? std::string("kids") : Settings().GetText(AdultThemeKey, "dark"));
            RebuildUi();
            ShowHomeScreen();
        }
        int due = 0, total = 0;
        // The word counts and the topics are optional: a failure of either is logged, and the home
        // screen is refreshed with zeros or an empty list.
        try {
            VocabDue vocab = co_await engines.api->GetDueVocab(1, ct);
            due = vocab.due_count;
            total = vocab.total;
        } catch (const engine::OperationCanceled&) {
            // A cancellation has to leave the coroutine here. If it were treated as a failed
            // request, the code would go on to use an app that may no longer exist.
            throw;
        } catch (const std::exception& e) {
            ReportFailure(e, {.Flow = "vocab"});
        }
        std::vector<ScenarioInfo> topics;
        try {
            topics = co_await engines.api->GetScenarios(ct);
        } catch (const engine::OperationCanceled&) {
            throw;
        } catch (const std::exception& e) {
            ReportFailure(e, {.Flow = "scenarios"});
        }
        RefreshHome(due, total, topics);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "home"});
    }
}

void TutorApp::RefreshHome(int dueWords, int totalWords, const std::vector<ScenarioInfo>& topics) {
    shell.home->Refresh(&session.state, Minutes(), dueWords, totalWords, topics, shell.topInset,
                        Theme::Size().navBar + std::max(shell.bottomInset, 16));
}

// ==== after login ====================================================================================

engine::Task<void> TutorApp::AfterLogin(engine::CancellationToken ct) {
    // Runs once per app; a later sign-in uses the same engines. Each object is made after those it
    // refers to: FallbackTts after both voices, ModelManager after its pack source. It happens
    // before the first request, so the engines are there even when the server cannot be reached.
    if (!shell.initialized) {
        const std::filesystem::path dataDir = engine::DataDir::Path();
        engines.ownedSherpa = std::make_unique<SherpaTts>(dataDir, Settings());
        engines.sherpa = engines.ownedSherpa.get();
        engines.ownedStt = std::make_unique<SherpaStt>(dataDir, *permissions);
        engines.stt = engines.ownedStt.get();
        engines.babble = std::make_unique<BabbleTts>();
        engines.fallbackTts = std::make_unique<FallbackTts>(*engines.sherpa, *engines.babble);
        engines.tts = engines.fallbackTts.get();
        engines.packSource = std::make_unique<ApiPackSource>(*engines.api);
        engines.ownedModels = std::make_unique<ModelManager>(*engines.packSource);
        engines.models = engines.ownedModels.get();
        orchestrator.Init(engines.api, engines.stt, engines.tts);
        shell.initialized = true;
    }
    try {
        WalletResponse wallet = co_await engines.api->GetWallet(ct);
        session.balance = wallet.balance;
        session.creditsPerMinute = wallet.credits_per_minute;
        session.state = co_await engines.api->GetLearnerState(ct);
        // Only the change to kids is made here; the way back to an adult theme is in GoHomeAsync.
        if (session.state.age_group == "child" && !Theme::Kids()) {
            Theme::Set("kids");
            RebuildUi();
        }
        conversationScreen->SetCredits(Minutes());
        // If speech models are needed, the download screen comes first; otherwise the app proceeds
        // at once.
        if (co_await NeedsModels()) {
            co_await ShowDownload(true, ct);
        } else {
            Proceed();
        }
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        // Only an ended session is logged out. After another failure, such as a lost connection,
        // the stored sign-in is kept and the login screen shows the cause.
        if (IsSessionEnded(e)) {
            EndExpiredSession();
        } else {
            ShowScreen(shell.login, std::nullopt);
            ReportFailure(e, {.Flow = "after login", .Line = login.status, .Prefix = kNoConnection});
        }
    }
}

void TutorApp::EndExpiredSession() {
    engines.api->Logout();
    ShowLoginStep(false);
    ShowScreen(shell.login, std::nullopt);
    login.status->SetValue(kSessionExpired);
}

// ==== deep links =====================================================================================

void TutorApp::HookDeepLinks() {
    if (shell.linkHandler != 0) host->RemoveDeepLinkHandler(shell.linkHandler);
    shell.linkHandler = host->AddDeepLinkHandler([this](const std::string& url) {
        // Only the latest link is kept: one that arrives before the first home screen replaces any
        // that was waiting.
        shell.pendingLink = url;
        if (shell.loggedInUi) RunPendingLink();
    });
    // A launch link waits for the first home screen.
    if (!host->LaunchUrl().empty()) shell.pendingLink = host->LaunchUrl();
}

TutorApp::Link TutorApp::ParseLink(std::optional<std::string_view> url) {
    return ParseDeepLink(url);
}

void TutorApp::RunPendingLink() {
    if (shell.pendingLink.empty()) return;
    const std::string url = std::move(shell.pendingLink);
    // Emptied before the link is followed. A link to home starts GoHomeAsync, which looks for a
    // pending link again and would otherwise repeat this one. The clear is needed because a
    // moved-from string has no certain content.
    shell.pendingLink.clear();
    const Link link = ParseLink(url);
    engine::Log::Info("deep link: " + url + " -> " + link.Target);
    const std::string& t = link.Target;
    // A link without a target counts as home.
    if (t.empty() || t == "home") {
        GoHome();
    } else if (t == "words") {
        OpenWords();
    } else if (t == "review") {
        OpenReview();
    } else if (t == "shop") {
        OpenShop();
    } else if (t == "profile") {
        OpenProfile();
    } else if (t == "payment") {
        CheckPendingOrder();
    } else if (t == "chat") {
        const auto scenario = link.Params.find("scenario");
        // Without a scenario parameter the chat starts with an empty scenario name.
        StartChat(scenario != link.Params.end() ? scenario->second : std::string(), false);
    } else if (t == "character") {
        // The sheet belongs to the conversation screen, so the chat is started before it is shown.
        StartChat("", false);
        conversationScreen->ShowCharacterSheet();
    } else {
        engine::Log::Warning("unknown deep link target: " + t);
    }
}

// ==== the server setting =============================================================================

void TutorApp::UseServer() {
    if (login.urlInput != nullptr) SetServer(login.urlInput->text());
}

void TutorApp::SetServer(std::string_view value) {
    std::string url(engine::Trim(value));
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    // Nothing but slashes is no address either: keep the one we have.
    if (url.empty()) return;
    // A session belongs to the server that gave it: its token must not go out to another one.
    if (url != engines.api->BaseUrl && engines.api->IsLoggedIn()) engines.api->Logout();
    // The running client uses the new address from its next request, and the saved copy is what
    // Start reads next time.
    engines.api->BaseUrl = url;
    Settings().SetText(UrlKey, url);
    Settings().Save();
}

void TutorApp::MigrateSavedServer() {
    engine::SettingsStore& s = Settings();
    if (s.GetInt(MigratedKey, 0) == 1) return;
    // With the key deleted, Start's GetText returns DefaultServer. Any other saved address is left
    // alone.
    if (IsDevelopmentServer(s.GetText(UrlKey))) s.Delete(UrlKey);
    // Set even if nothing was deleted, so a development address entered later is kept.
    s.SetInt(MigratedKey, 1);
    s.Save();
}

// ==== the message dialog =============================================================================

void TutorApp::ShowMessage(const std::string& title, const std::string& body) {
    if (shell.uiRoot == nullptr) return;
    // Ids count up from 1 and are not reused. The button refers to its message by id, because
    // adding or erasing entries can move them within the list.
    shell.messages.push_back({++shell.lastMessageId, title, body, nullptr});
    BuildMessage(shell.messages.back());
}

void TutorApp::BuildMessage(ShellState::Message& message) {
    RectTransform* dialog = UiKit::Obj("Dialog", shell.uiRoot);
    // RebuildUi calls this again for each open message, so root is replaced by the newly made
    // dialog.
    message.root = dialog;
    UiKit::Stretch(dialog);
    UiKit::Stretch(&UiKit::Img(dialog, nullptr, "scrim", "Scrim", true)->rectTransform());

    RectTransform* panel =
        UiKit::Box(dialog, "surface", static_cast<float>(Theme::Radius().lg), "lineStrong", "Panel");
    // Anchored to both sides at mid-height, with a margin of 24 each: at a width of 360 the panel
    // is 312 wide. The fitter takes the height from the text, so the panel grows evenly around the
    // centre.
    panel->SetAnchors({0, 0.5f}, {1, 0.5f});
    panel->SetPivot({0.5f, 0.5f});
    panel->SetOffsetMin({24, 0});
    panel->SetOffsetMax({-24, 0});
    panel->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    UiKit::VStack(panel, 12, UiKit::Pad(20));
    UiKit::Label(panel, message.title, TextStyle::Heading, "text");
    if (!message.body.empty()) UiKit::Label(panel, message.body, TextStyle::Body, "text2");
    UiKit::PrimaryButton(panel, "باشه", [this, id = message.id] { CloseMessage(id); });
}

void TutorApp::CloseMessage(std::uint64_t id) {
    auto it = std::find_if(shell.messages.begin(), shell.messages.end(),
                           [id](const ShellState::Message& m) { return m.id == id; });
    // The message may already be gone, as on a second tap; then there is nothing to do.
    if (it == shell.messages.end()) return;
    if (RectTransform* root = it->root.Get()) root->Destroy();
    shell.messages.erase(it);
}

void TutorApp::RaiseMessages() {
    // Goes through the list from oldest to newest, so the newest dialog ends on top.
    for (const ShellState::Message& message : shell.messages)
        if (RectTransform* root = message.root.Get()) root->SetAsLastSibling();
}

}  // namespace tutor
