/*
 * Runs the app frame by frame and holds what arrives between the steps. Input events and deep
 * links are queued first and handed out at fixed points of RunFrame, while a derived host supplies
 * the time step, the platform events, the drawing and the browser launch. App callbacks, link
 * handlers and scene updates go through Guarded, which logs a std::exception so that the rest of
 * the frame still runs. The queues and flags have no lock, so everything here relies on being
 * called from one thread.
 */
#include "engine/host/Host.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/HostApp.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

Host* current = nullptr;

// A callback that throws is reported and the frame goes on: one faulty handler must not end the app.
template <typename Fn>
void Guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const OperationCanceled&) {
        // A cancelled operation is a silent stop.
    } catch (const std::exception& e) {
        Log::Warning(std::string("host: ") + what + " failed: " + e.what());
    }
}

// Only text is lowered, so prefix must be given in lower case. The cast matters because tolower is
// undefined for negative char values.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// URLs travel percent-encoded: printable ASCII without blanks, nothing a terminal or a parser could
// mistake for a separator or an escape.
bool IsPrintableAscii(std::string_view text) {
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 0x7F.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

Host::Host() : ui(std::make_unique<UiSystem>()) {
    current = this;
}

Host::~Host() {
    // Destroying an older host must not clear a newer one that has taken its place.
    if (current == this) current = nullptr;
}

Host* Host::Current() {
    return current;
}

bool Host::IsAppLink(std::string_view text) {
    return text.size() <= MaxLinkBytes && StartsWithNoCase(text, "velunora:") && IsPrintableAscii(text);
}

bool Host::IsBrowserUrl(std::string_view url) {
    if (url.size() > MaxLinkBytes || !IsPrintableAscii(url)) return false;
    std::size_t rest = StartsWithNoCase(url, "https://") ? 8 : StartsWithNoCase(url, "http://") ? 7 : 0;
    return rest > 0 && url.size() > rest;
}

bool Host::OpenUrl(const std::string& url) {
    if (!IsBrowserUrl(url)) {
        Log::Warning("host: refusing to open a URL that is not http or https");
        return false;
    }
    LaunchBrowser(url);
    return true;
}

Host::HandlerId Host::AddDeepLinkHandler(LinkHandler handler) {
    // Link handlers and scene updates draw from the same counter, so an id of one kind never
    // matches an entry of the other.
    HandlerId id = nextId++;
    linkHandlers.push_back({id, std::move(handler)});
    return id;
}

void Host::RemoveDeepLinkHandler(HandlerId id) {
    std::erase_if(linkHandlers, [id](const LinkSubscriber& s) { return s.id == id; });
}

void Host::RequestMicrophonePermission(std::function<void(bool granted)> done) {
    // Read before posting, so done receives the state at the time of the request.
    bool granted = HasMicrophonePermission();
    Scheduler::Main().Post([done = std::move(done), granted] { done(granted); });
}

Host::HandlerId Host::AddSceneUpdate(std::function<void()> update) {
    HandlerId id = nextId++;
    sceneUpdates.push_back({id, std::move(update)});
    return id;
}

void Host::RemoveSceneUpdate(HandlerId id) {
    std::erase_if(sceneUpdates, [id](const SceneUpdate& s) { return s.id == id; });
}

// Quit(0) followed by Quit(3) ends with 3; Quit(3) followed by Quit(0) or Quit(5) stays at 3.
void Host::Quit(int code) {
    // The first request decides, except that a failure is never turned back into success.
    if (!quitRequested || (exitCode == 0 && code != 0)) exitCode = code;
    quitRequested = true;
}

// Pending links count only once a handler exists; otherwise an undeliverable link would ask for
// frame after frame.
bool Host::WantsNextFrame() const {
    return Scheduler::Main().HasNextFrameWaiters() || !input.empty() ||
           (!pendingLinks.empty() && !linkHandlers.empty()) || ui->IsAnimating() || ui->HasPendingLayout();
}

void Host::SetScreen(int width, int height, const Rect& safe) {
    screenWidth = width;
    screenHeight = height;
    safeArea = safe;
}

void Host::ChangeFocus(bool hasFocus) {
    // A repeated report of the same state is dropped, so the app hears only real changes.
    if (focused == hasFocus) return;
    focused = hasFocus;
    // Before Start has been reached the change is only recorded, and the app can read it through
    // HasFocus.
    if (app != nullptr && started) Guarded("OnApplicationFocus", [&] { app->OnApplicationFocus(hasFocus); });
}

void Host::ActivateDeepLink(std::string url) {
    if (!IsAppLink(url)) {
        Log::Warning("host: ignoring a deep link that is not a velunora link");
        return;
    }
    pendingLinks.push_back(std::move(url));
}

void Host::DeliverDeepLinks() {
    // Without a handler the links stay queued for a later frame.
    if (pendingLinks.empty() || linkHandlers.empty()) return;
    std::vector<std::string> links;
    // Emptying the queue first means a link activated by a handler waits for the next frame and
    // does not disturb the loop below.
    links.swap(pendingLinks);
    for (const std::string& link : links) {
        // A handler may subscribe or unsubscribe others; call the ones present when the link arrived.
        std::vector<LinkSubscriber> handlers = linkHandlers;
        for (const LinkSubscriber& s : handlers)
            Guarded("deep link handler", [&] { s.handler(link); });
    }
}

void Host::Screenshot(const std::filesystem::path&) {
    throw InvalidOperation("screenshot: this host does not render (run with a window or --offscreen)");
}

void Host::DispatchInput() {
    // Events queued while these are dispatched land in the other buffer and are handled next
    // frame. Swapping also lets both buffers keep their memory.
    dispatching.swap(input);
    EventSystem& events = ui->Events();
    for (const InputEvent& e : dispatching) {
        switch (e.kind) {
            case InputKind::PointerDown:
                events.PointerDown(e.pointerId, e.position);
                break;
            case InputKind::PointerMove:
                events.PointerMove(e.pointerId, e.position);
                break;
            case InputKind::PointerUp:
                events.PointerUp(e.pointerId, e.position);
                break;
            case InputKind::PointerCancel:
                events.PointerCancel(e.pointerId);
                break;
            case InputKind::Wheel:
                events.Scroll(e.position, e.delta);
                break;
            case InputKind::TextInput:
                events.TextInput(e.text);
                break;
            case InputKind::Composition:
                events.Composition(e.text, e.cursor);
                break;
            case InputKind::KeyPress:
                events.KeyPress(e.key);
                break;
        }
    }
    dispatching.clear();
}

void Host::LayoutUi() {
    // Set here as well as in RunFrame, since a derived host can call this on its own after a size
    // change.
    ui->SetScreenSize(screenWidth, screenHeight);
    ui->Update(float(Time::DeltaTime()));
}

void Host::RunFrame() {
    // The clock moves first, so events, tasks and the app all see this frame's time.
    Time::AdvanceFrame(FrameDelta());
    PollPlatformEvents();
    DeliverDeepLinks();
    // Hit tests of this frame's input use the current screen size.
    ui->SetScreenSize(screenWidth, screenHeight);
    DispatchInput();
    Scheduler::Main().RunFrame();
    if (app != nullptr) {
        if (!started) {
            // Set before the call, so a Start that throws is not run again next frame; Update
            // follows either way.
            started = true;
            Guarded("Start", [&] { app->Start(); });
        }
        Guarded("Update", [&] { app->Update(); });
    }
    for (std::size_t i = 0; i < sceneUpdates.size(); ++i)
        Guarded("scene update", [&] { sceneUpdates[i].update(); });
    // Layout comes after the app and scene updates so that Render draws their changes in this same
    // frame.
    LayoutUi();
    Render();
}

}  // namespace engine
