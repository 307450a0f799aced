// The platform as the app sees it: screen size and safe area, orientation lock, links in and out, focus,
// the microphone permission, and the frame loop that drives the app. SdlHost is the desktop window (or
// headless), TestHost a windowless host whose frames a test steps. Main thread only.
//
// Frame order (RunFrame):
//   platform events (focus, resize, deep links) → input to the UI → Scheduler::Main().RunFrame()
//   (due tasks, HTTP polling) → app Start (first frame) / Update → scene updates → UI layout → render
//
// A rendering host draws and presents a frame only when its picture changed, and between frames sleeps
// until the next frame is due or something arrives (input, a link, posted work, HTTP data, a timer); see
// SdlHost::Run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>
#include <memory>

#include "engine/host/InputEvent.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"

namespace engine {

class HostApp;
class Scene;
class UiSystem;

enum class ScreenOrientation : std::uint8_t {
    AutoRotation = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
};

class Host {
  public:
    using HandlerId = std::uint64_t;
    using LinkHandler = std::function<void(const std::string& url)>;

    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host this process runs on (the most recently made one still alive), or null.
    static Host* Current();

    void SetApp(HostApp* app) { this->app = app; }

    // The retained UI that this host feeds with input, lays out and draws each frame.
    UiSystem& Ui() { return *ui; }

    // -- Screen -----------------------------------------------------------------------------------------
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    // The part of the screen not covered by a notch or gesture bar, in pixels from the bottom-left.
    const Rect& SafeArea() const { return safeArea; }
    ScreenOrientation Orientation() const { return orientation; }
    // Locks the orientation; a portrait lock on a wider-than-tall screen turns the screen upright.
    virtual void SetOrientation(ScreenOrientation o) { orientation = o; }

    // -- Links ------------------------------------------------------------------------------------------
    // The deep link the app was started with, empty when none.
    const std::string& LaunchUrl() const { return launchUrl; }
    // Called with each deep link that arrives while running. Links that arrive before anyone listens
    // wait for the first handler.
    HandlerId AddDeepLinkHandler(LinkHandler handler);
    void RemoveDeepLinkHandler(HandlerId id);
    // Opens url in the system browser. Only http and https are opened; false when url is refused.
    bool OpenUrl(const std::string& url);
    static bool IsBrowserUrl(std::string_view url);
    // Whether text is a link for this app (scheme velunora, printable, at most MaxLinkBytes).
    static bool IsAppLink(std::string_view text);
    static constexpr std::size_t MaxLinkBytes = 4096;

    // -- Focus and permissions --------------------------------------------------------------------------
    bool HasFocus() const { return focused; }
    virtual bool HasMicrophonePermission() const { return true; }
    // Asks for the microphone; done runs on the main thread with the answer.
    virtual void RequestMicrophonePermission(std::function<void(bool granted)> done);

    // -- Drawing ----------------------------------------------------------------------------------------
    // The colour the frame is cleared to before cameras and UI draw.
    void SetBackgroundColor(Color c) { background = c; }
    Color BackgroundColor() const { return background; }
    // Draws the current state and writes it as a PNG. Throws InvalidOperation on a host that does not
    // render, IoError when the file cannot be written.
    virtual void Screenshot(const std::filesystem::path& path);
    // The 3-D scene drawn under the UI through its enabled cameras (null: none). The scene must outlive
    // its showing; a host that draws nothing ignores it.
    virtual void ShowScene(Scene* scene) { (void)scene; }

    // -- Frame loop -------------------------------------------------------------------------------------
    // Runs every frame after the app's Update, in the order added (the 3-D scene's animation).
    HandlerId AddSceneUpdate(std::function<void()> update);
    void RemoveSceneUpdate(HandlerId id);
    // Input for the UI, dispatched at the start of the next frame.
    void QueueInput(InputEvent event) { input.push_back(std::move(event)); }
    // One frame in the order above.
    void RunFrame();
    // Ends the loop after this frame. The first code stays unless a later one reports a failure (non-zero)
    // over a success.
    void Quit(int exitCode = 0);
    bool QuitRequested() const { return quitRequested; }
    // Whether something is waiting for the next frame at the frame rate: a task awaiting NextFrame,
    // input or a link not yet handled, a UI component animating or a layout pass pending. A host
    // that draws adds its own reasons (the last frame changed the picture, the 3-D stage is on screen).
    virtual bool WantsNextFrame() const;
    int ExitCode() const { return exitCode; }

  protected:
    // A script hands links over as the platform does.
    friend class UiScriptRunner;

    Host();

    // Seconds the frame clock advances by this frame.
    virtual double FrameDelta() = 0;
    // Reads the platform's events, calling SetScreen, ChangeFocus, ActivateDeepLink and QueueInput.
    virtual void PollPlatformEvents() = 0;
    // The UI's frame work: destroyed nodes freed, the layout pass, per-frame component work.
    void LayoutUi();
    virtual void Render() = 0;
    // Shows url in a browser (called only with an http or https URL).
    virtual void LaunchBrowser(const std::string& url) = 0;

    void SetScreen(int width, int height, const Rect& safe);
    void ChangeFocus(bool hasFocus);
    void ActivateDeepLink(std::string url);
    void SetLaunchUrl(std::string url) { launchUrl = std::move(url); }
    bool HasSceneUpdates() const { return !sceneUpdates.empty(); }

    HostApp* app = nullptr;

  private:
    void DeliverDeepLinks();
    void DispatchInput();

    int screenWidth = 0, screenHeight = 0;
    Rect safeArea;
    ScreenOrientation orientation = ScreenOrientation::AutoRotation;
    std::string launchUrl;
    Color background = Color::Black();
    bool focused = true;
    bool started = false;
    bool quitRequested = false;
    int exitCode = 0;
    HandlerId nextId = 1;
    struct LinkSubscriber {
        HandlerId id;
        LinkHandler handler;
    };
    std::vector<LinkSubscriber> linkHandlers;
    std::vector<std::string> pendingLinks;
    struct SceneUpdate {
        HandlerId id;
        std::function<void()> update;
    };
    std::vector<SceneUpdate> sceneUpdates;
    std::unique_ptr<UiSystem> ui;
    std::vector<InputEvent> input;
    std::vector<InputEvent> dispatching;
};

}  // namespace engine
