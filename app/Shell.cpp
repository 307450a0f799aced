// TutorApp: the shell — start-up, the persisted server setting, the canvas and the safe-area insets, the
// screen registry and navigation, the after-login and home sequences, deep links, the message dialog and
// the small shared utilities.
#include <algorithm>
#include <cmath>

#include "app/HostPermissions.h"
#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/host/Host.h"
#include "engine/io/DataDir.h"
#include "engine/io/Resources.h"
#include "engine/io/SettingsStore.h"
#include "engine/io/Utf16.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "speech/BabbleTts.h"
#include "speech/FallbackTts.h"
#include "speech/ModelManager.h"
#include "ui/PersianLabel.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;

namespace {

constexpr std::string_view MigratedKey = "server_default_v2";
constexpr std::string_view AdultThemeKey = "theme_adult";
constexpr std::string_view LogoResource = "Brand/velunora-logo";
// The Android emulator's address of the machine it runs on.
constexpr std::string_view EmulatorHost = "10.0.2.2";

const char* kSessionExpired = "نشست شما منقضی شده است. دوباره وارد شوید.";
const char* kNoConnection = "اتصال به سرور برقرار نشد: ";

// Rounds to the nearest integer, a half to the even neighbour.
int RoundHalfEven(double x) {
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
            if (digits == 0 || ++part > 3) return false;
            digits = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 3) return false;
        parts[part] = (parts[part] < 0 ? 0 : parts[part] * 10) + (c - '0');
        if (parts[part] > 255) return false;
    }
    return part == 3 && digits > 0 && parts[0] == 192 && parts[1] == 168;
}

// A plain-HTTP address of this machine, the local network or the emulator's host: what development
// builds stored before the default server existed.
bool IsDevelopmentServer(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    std::string host(url.substr(scheme.size(), url.find_first_of(":/?#", scheme.size()) - scheme.size()));
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host == "127.0.0.1" || host == "localhost" || host == EmulatorHost || IsPrivate192(host);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 character at the start of bytes, 0 when it is not one.
std::size_t Utf8CharLength(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    std::size_t length;
    std::uint32_t cp;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3Fu);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

// Percent-decoding of a link parameter: "%XX" escapes become bytes where they spell whole UTF-8
// characters; an escape that is malformed or would leave broken UTF-8 stays as written, and "+" stays
// "+".
std::string PercentDecode(std::string_view text) {
    std::string decoded;   // bytes of a run of consecutive escapes
    std::string original;  // the same run as written
    std::string out;
    auto flush = [&] {
        std::size_t i = 0;
        while (i < decoded.size()) {
            if (std::size_t n = Utf8CharLength(std::string_view(decoded).substr(i)); n > 0) {
                out.append(decoded, i, n);
                i += n;
            } else {
                out.append(original, i * 3, 3);
                ++i;
            }
        }
        decoded.clear();
        original.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            original.append(text.substr(i, 3));
            i += 2;
            continue;
        }
        flush();
        out += text[i];
    }
    flush();
    return out;
}

// Bytes of the white-space character at the start of text (ASCII and the Unicode space separators), 0
// when there is none.
std::size_t SpaceAt(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    auto is = [&](std::string_view seq) { return text.starts_with(seq) ? seq.size() : 0; };
    for (std::string_view seq : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                 "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"})
        if (std::size_t n = is(seq)) return n;
    if (text.size() >= 3 && b0 == 0xE2 && static_cast<unsigned char>(text[1]) == 0x80 &&
        static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x8A)
        return 3;  // U+2000..U+200A
    return 0;
}

}  // namespace

// ==== construction and the host callbacks ===========================================================

TutorApp::TutorApp() {
    SubscribeToConversation();
}

TutorApp::TutorApp(engine::Host& h) : TutorApp(h, Options()) {}

TutorApp::TutorApp(engine::Host& h, Options o)
    : host(&h), options(std::move(o)), permissions(std::make_unique<HostPermissions>(h)) {
    SubscribeToConversation();
}

TutorApp::~TutorApp() {
    if (settings) Theme::UseSettings(nullptr);
}

engine::SettingsStore& TutorApp::Settings() {
    if (!settings) settings = std::make_unique<engine::SettingsStore>();
    return *settings;
}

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
    // TODO: start attaching the saved tutor character here once the stage exists.
    BuildCanvas();
    HookDeepLinks();
    MigrateSavedServer();
    ownedApi = std::make_unique<ApiClient>(Settings().GetText(UrlKey, DefaultServer),
                                           engine::SecureStore(engine::DataDir::Path(), options.TokenStore));
    api = ownedApi.get();
    if (!options.Server.empty()) SetServer(options.Server);
    urlInput->SetText(api->BaseUrl);
    if (api->IsLoggedIn()) {
        (void)AfterLogin();
    } else {
        ShowScreen(loginS, std::nullopt);
    }
}

void TutorApp::Update() {
    if (host != nullptr && uiRoot != nullptr) {
        // A safe area can change without the size (a gesture bar shown or hidden): it moves the insets too.
        const int w = host->ScreenWidth(), h = host->ScreenHeight();
        if (w != lastW || h != lastH || !(host->SafeArea() == lastSafe)) {
            lastW = w;
            lastH = h;
            lastSafe = host->SafeArea();
            ApplyInsets();
        }
    }
    if (conv) conv->Tick(static_cast<float>(engine::Time::DeltaTime()));
    UpdateVoiceButton();
}

void TutorApp::OnApplicationFocus(bool hasFocus) {
    if (hasFocus && initialized) CheckPendingOrder();
}

// TODO: the shop checks the pending payment order here; until it exists there is none to check.
void TutorApp::CheckPendingOrder() {}

// TODO: the stage builds the cameras, the light, the avatar and the orchestrator's wiring; until then
// the avatar camera is the one object of the world.
void TutorApp::BuildWorld() {
    if (avatarCam != nullptr) return;
    avatarCam = world.CreateNode("AvatarCamera").AddComponent<engine::Camera>();
    avatarCam->Enabled = false;
}

// ==== small shared utilities ========================================================================

int TutorApp::Minutes() const {
    if (balance < 0) return 0;
    return static_cast<int>(balance / std::max(creditsPerMinute, 1.0f));
}

float TutorApp::MicLevel() const {
    return sherpaStt != nullptr ? sherpaStt->Level() : 0.0f;
}

std::string TutorApp::Short(const std::exception& e) {
    return engine::Utf16::Prefix(e.what(), 140);
}

std::string TutorApp::Trim(std::string_view text) {
    while (std::size_t n = SpaceAt(text))
        text.remove_prefix(n);
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (std::size_t n = 1; n <= std::min<std::size_t>(3, text.size()); ++n) {
            if (SpaceAt(text.substr(text.size() - n)) == n) {
                text.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return std::string(text);
}

// ==== canvas, insets and the screen registry ========================================================

void TutorApp::BuildCanvas() {
    canvas = host->Ui().CreateCanvas("Canvas");
    canvas->SetReferenceResolution({360, 800});
    canvas->SetMatchWidthOrHeight(0);
    // The UI system routes pointer input itself; there is no separate event system to create.
    uiRoot = UiKit::Obj("UiRoot", &canvas->rectTransform());
    UiKit::Stretch(uiRoot);
    lastW = host->ScreenWidth();
    lastH = host->ScreenHeight();
    lastSafe = host->SafeArea();
    ComputeInsets();
    BuildScreens();
}

void TutorApp::ComputeInsets() {
    const double scale = std::max(host->ScreenWidth() / 360.0, 0.1);
    const engine::Rect& safe = host->SafeArea();
    const double top = (host->ScreenHeight() - (double(safe.height) + double(safe.y))) / scale;
    topInset = std::max(RoundHalfEven(top), 24);
    bottomInset = RoundHalfEven(double(safe.y) / scale);
}

void TutorApp::ApplyInsets() {
    const int top = topInset, bottom = bottomInset;
    ComputeInsets();
    if (top != topInset || bottom != bottomInset) RebuildUi();
}

void TutorApp::BuildScreens() {
    // TODO: the home screen fills its root; until then an empty "Home" on the background colour.
    homeRoot = UiKit::Box(uiRoot, "bg", 0, std::nullopt, "Home");
    UiKit::Stretch(homeRoot);
    screens.push_back(homeRoot);
    // TODO: the conversation screen's view (stage overlay, transcript, dock) is still to be built; the
    // screen's operations run on the stand-in `conv` meanwhile.
    convRoot = UiKit::Box(uiRoot, "bg", 0, std::nullopt, "Conversation");
    UiKit::Stretch(convRoot);
    screens.push_back(convRoot);

    BuildLogin();
    BuildOnboarding();
    BuildIntro();
    // TODO: the speech pack download, shop, vocabulary and profile screens fill these.
    downloadS = NewScreen("Download", false);
    shopS = NewScreen("Shop", true);
    reviewS = NewScreen("Review", true);
    wordsS = NewScreen("Words", true);
    profileS = NewScreen("Profile", true);

    // TODO: the navigation bar's four tabs come with the home screen; until then a bar of its height.
    nav = UiKit::Box(uiRoot, "surface", 0, std::nullopt, "Nav");
    nav->SetAnchors({0, 0}, {1, 0});
    nav->SetPivot({0.5f, 0});
    nav->SetSizeDelta({0, static_cast<float>(std::max(bottomInset, 16) + Theme::Size().navBar)});
    nav->SetAnchoredPosition({0, 0});

    for (RectTransform* screen : screens)
        screen->SetActive(false);
    nav->SetActive(false);
    conv->SetCredits(Minutes());
    // TODO: apply the stage colours here once the stage exists.
}

RectTransform* TutorApp::NewScreen(std::string name, bool withNav) {
    RectTransform* screen = UiKit::Box(uiRoot, "bg", 0, std::nullopt, std::move(name), true);
    UiKit::Stretch(screen);
    int bottom = bottomInset;
    if (withNav) bottom = Theme::Size().navBar + std::max(bottomInset, 16);
    UiKit::VStack(screen, 16, UiKit::Pad(16, topInset + 8, 16, bottom + 16), engine::TextAnchor::UpperLeft,
                  true);
    screens.push_back(screen);
    return screen;
}

void TutorApp::ShowScreen(RectTransform* screen, std::optional<Tab> tab) {
    for (RectTransform* s : screens)
        s->SetActive(s == screen);
    const bool conversation = screen != nullptr && screen == convRoot;
    if (avatarCam != nullptr) {
        avatarCam->Enabled = conversation;
        if (conversation) {
            const float ratio = Theme::Size().stageRatio;
            avatarCam->Viewport = {0, 1 - ratio, 1, ratio};
        }
    }
    if (nav != nullptr) {
        nav->SetActive(tab.has_value());
        if (tab) {
            navTab = *tab;  // TODO: NavBar.Select(*tab) once the bar has its tabs
            nav->SetAsLastSibling();
        }
    }
    if (conversation) screen->SetAsFirstSibling();
}

void TutorApp::ShowHomeScreen() {
    ShowScreen(homeRoot, Tab::Home);
}

void TutorApp::ShowConversationScreen() {
    ShowScreen(convRoot, std::nullopt);
}

std::string TutorApp::ActiveScreenName() const {
    for (const RectTransform* screen : screens)
        if (screen->activeSelf()) return screen->name;
    return "";
}

void TutorApp::RestoreScreen(const std::string& name) {
    for (RectTransform* screen : screens) {
        if (screen->name == name) {
            ShowScreen(screen, std::nullopt);
            return;
        }
    }
    GoHome();
}

void TutorApp::RebuildUi() {
    const std::string name = ActiveScreenName();
    UiKit::Clear(uiRoot);
    screens.clear();
    BuildScreens();
    if (initialized) {
        RestoreScreen(name);
    } else {
        ShowScreen(loginS, std::nullopt);
    }
}

void TutorApp::AddLogo(RectTransform* parent, float size) {
    engine::SpritePtr logo = engine::Resources::TryLoadSprite(LogoResource);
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

// TODO: each of these loads its screen's content once the vocabulary, shop and profile screens exist.
void TutorApp::OpenWords() {
    ShowScreen(wordsS, Tab::Words);
}
void TutorApp::OpenShop() {
    ShowScreen(shopS, Tab::Shop);
}
void TutorApp::OpenProfile() {
    ShowScreen(profileS, Tab::Profile);
}
void TutorApp::OpenReview() {
    ShowScreen(reviewS, Tab::Words);
}

void TutorApp::GoHome() {
    (void)GoHomeAsync();
}

engine::Task<void> TutorApp::GoHomeAsync() {
    ShowHomeScreen();
    loggedInUi = true;
    if (!pendingLink.empty()) RunPendingLink();
    try {
        WalletResponse wallet = co_await api->GetWallet();
        balance = wallet.balance;
        creditsPerMinute = wallet.credits_per_minute;
        state = co_await api->GetLearnerState();
        const bool child = state.age_group == "child";
        if (child != Theme::Kids()) {
            Theme::Set(child ? std::string("kids") : Settings().GetText(AdultThemeKey, "dark"));
            RebuildUi();
            ShowHomeScreen();
        }
        int due = 0, total = 0;
        try {
            VocabDue vocab = co_await api->GetDueVocab(1);
            due = vocab.due_count;
            total = vocab.total;
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("vocab: ") + e.what());
        }
        std::vector<ScenarioInfo> topics;
        try {
            topics = co_await api->GetScenarios();
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("scenarios: ") + e.what());
        }
        RefreshHome(due, total, topics);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("home: ") + e.what());
    }
}

// TODO: HomeScreen.Refresh (state, Minutes, the words, the topics, topInset and the bar's height) lays
// the home screen out once it exists; until then what it would show goes to the log.
void TutorApp::RefreshHome(int dueWords, int totalWords, const std::vector<ScenarioInfo>& topics) {
    engine::Log::Info("home: " + std::to_string(Minutes()) + " minutes, " + std::to_string(dueWords) +
                      " of " + std::to_string(totalWords) + " words due, " + std::to_string(topics.size()) +
                      " topics");
}

// ==== after login ====================================================================================

// TODO: the speech pack download screen decides from the installed packs whether any must come first;
// until it exists none is required.
bool TutorApp::NeedsModels() const {
    return false;
}

engine::Task<void> TutorApp::AfterLogin() {
    if (!initialized) {
        const std::filesystem::path dataDir = engine::DataDir::Path();
        ownedSherpa = std::make_unique<SherpaTts>(dataDir, Settings());
        sherpa = ownedSherpa.get();
        ownedStt = std::make_unique<SherpaStt>(dataDir, *permissions);
        sherpaStt = ownedStt.get();
        babble = std::make_unique<BabbleTts>();
        fallbackTts = std::make_unique<FallbackTts>(*sherpa, *babble);
        tts = fallbackTts.get();
        ownedModels = std::make_unique<ModelManager>(*api);
        models = ownedModels.get();
        convo.Init(api, sherpaStt, tts);
        initialized = true;
    }
    try {
        WalletResponse wallet = co_await api->GetWallet();
        balance = wallet.balance;
        creditsPerMinute = wallet.credits_per_minute;
        state = co_await api->GetLearnerState();
        if (state.age_group == "child" && !Theme::Kids()) {
            Theme::Set("kids");
            RebuildUi();
        }
        conv->SetCredits(Minutes());
        if (NeedsModels()) {
            ShowScreen(downloadS, std::nullopt);
        } else {
            Proceed();
        }
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).find("401") != std::string_view::npos) {
            api->Logout();
            ShowLoginStep(false);
            ShowScreen(loginS, std::nullopt);
            loginStatus->SetValue(kSessionExpired);
        } else {
            ShowScreen(loginS, std::nullopt);
            loginStatus->SetValue(kNoConnection + Short(e));
        }
    }
}

// ==== deep links =====================================================================================

void TutorApp::HookDeepLinks() {
    host->AddDeepLinkHandler([this](const std::string& url) {
        pendingLink = url;
        if (loggedInUi) RunPendingLink();
    });
    // A launch link waits for the first home screen.
    if (!host->LaunchUrl().empty()) pendingLink = host->LaunchUrl();
}

TutorApp::Link TutorApp::ParseLink(std::optional<std::string_view> url) {
    std::string_view rest = url.value_or("");
    if (std::size_t scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    Link link;
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        while (true) {
            const std::size_t amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            const std::size_t eq = piece.find('=');
            const std::string_view key = piece.substr(0, eq);
            if (!key.empty())
                link.Params[std::string(key)] =
                    eq == std::string_view::npos ? std::string() : PercentDecode(piece.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
        rest = rest.substr(0, question);
    }
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    link.Target = std::string(rest.substr(0, rest.find('/')));
    std::transform(link.Target.begin(), link.Target.end(), link.Target.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return link;
}

void TutorApp::RunPendingLink() {
    if (pendingLink.empty()) return;
    const std::string url = std::move(pendingLink);
    pendingLink.clear();
    const Link link = ParseLink(url);
    engine::Log::Info("deep link: " + url + " -> " + link.Target);
    const std::string& t = link.Target;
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
        StartChat(scenario != link.Params.end() ? scenario->second : std::string(), false);
    } else if (t == "character") {
        StartChat("", false);
        conv->ShowCharacterSheet();
    } else {
        engine::Log::Warning("unknown deep link target: " + t);
    }
}

// ==== the server setting =============================================================================

void TutorApp::UseServer() {
    if (urlInput != nullptr) SetServer(urlInput->text());
}

void TutorApp::SetServer(std::string_view value) {
    std::string url = Trim(value);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    // Nothing but slashes is no address either: keep the one we have.
    if (url.empty()) return;
    // A session belongs to the server that gave it: its token must not go out to another one.
    if (url != api->BaseUrl && api->IsLoggedIn()) api->Logout();
    api->BaseUrl = url;
    Settings().SetText(UrlKey, url);
    Settings().Save();
}

void TutorApp::MigrateSavedServer() {
    engine::SettingsStore& s = Settings();
    if (s.GetInt(MigratedKey, 0) == 1) return;
    if (IsDevelopmentServer(s.GetText(UrlKey))) s.Delete(UrlKey);
    s.SetInt(MigratedKey, 1);
    s.Save();
}

// ==== the message dialog =============================================================================

void TutorApp::ShowMessage(const std::string& title, const std::string& body) {
    if (uiRoot == nullptr) return;
    RectTransform* dialog = UiKit::Obj("Dialog", uiRoot);
    UiKit::Stretch(dialog);
    UiKit::Stretch(&UiKit::Img(dialog, nullptr, "scrim", "Scrim", true)->rectTransform());

    RectTransform* panel =
        UiKit::Box(dialog, "surface", static_cast<float>(Theme::Radius().lg), "lineStrong", "Panel");
    panel->SetAnchors({0, 0.5f}, {1, 0.5f});
    panel->SetPivot({0.5f, 0.5f});
    panel->SetOffsetMin({24, 0});
    panel->SetOffsetMax({-24, 0});
    panel->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    UiKit::VStack(panel, 12, UiKit::Pad(20));
    UiKit::Label(panel, title, TextStyle::Heading, "text");
    if (!body.empty()) UiKit::Label(panel, body, TextStyle::Body, "text2");
    UiKit::PrimaryButton(panel, "باشه", [dialog] { dialog->Destroy(); });
}

}  // namespace tutor
