// The desktop host on SDL2: a portrait window with an OpenGL ES 3.0 context, or headless on SDL's
// offscreen driver (Mesa llvmpipe) with --offscreen. Mouse acts as touch; keyboard and IME text go to
// the focused input field; a second invocation with a link hands it over to the running instance.
// A frame whose picture did not change is not drawn; between frames the loop sleeps until the next frame
// is due or something arrives.
//
// Orientation: with a portrait lock on a landscape surface (or the other way round) the screen is turned:
// the app lays out for the turned size. A window is asked to turn with it; where the surface keeps its
// shape (the offscreen surface, a window the window manager keeps wide) the turned picture is drawn
// apart and letterboxed into the surface, and screenshots show the upright picture. Content is never
// cut off.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/host/DeepLinkChannel.h"
#include "engine/host/Host.h"
#include "engine/host/HostOptions.h"
#include "engine/host/MemoryTrim.h"
#include "engine/render/DrawList.h"

struct SDL_Window;

namespace engine {

class Renderer;
class ScenePass;

class SdlHost : public Host {
  public:
    explicit SdlHost(HostOptions options);
    ~SdlHost() override;

    // Runs app until it quits and returns the exit code. With a launch link that a running instance
    // accepts, hands it over and returns 0 without opening a window. Window or GL failures throw
    // std::runtime_error("host: ...").
    //
    // Frames come at the frame rate while something wants them (WantsNextFrame); otherwise the loop
    // sleeps until input, a link, posted work (a worker's result), HTTP data or a timer arrives, runs a
    // scheduler turn at once so that the waiting task goes on, and then a frame.
    int Run(HostApp& app);
    // Sleeps until the frame after the one that began at frameStart is due, running scheduler turns for
    // whatever arrives meanwhile; returns early when the app quits. Run calls it after every frame.
    void WaitForNextFrame(std::chrono::steady_clock::time_point frameStart);

    // Makes the window (or the offscreen surface), the GL context and the renderer; Run calls it.
    void Open();
    bool IsOpen() const { return window != nullptr; }
    Renderer& GetRenderer();
    const HostOptions& Options() const { return options; }

    void SetOrientation(ScreenOrientation o) override;
    void Screenshot(const std::filesystem::path& path) override;
    void ShowScene(Scene* scene) override;
    bool WantsNextFrame() const override;

    // Frames whose picture was drawn and presented, and whether the last frame was one of them.
    std::uint64_t FramesDrawn() const { return framesDrawn; }
    bool LastFrameDrew() const { return lastFrameDrew; }

  protected:
    double FrameDelta() override;
    void PollPlatformEvents() override;
    void Render() override;
    void LaunchBrowser(const std::string& url) override;

  private:
    void UpdateScreen();
    // Window units (from the top-left) to screen pixels (from the bottom-left), through the letterbox.
    Vector2 WindowToScreen(int x, int y) const;
    // Draws the current UI into the back buffer or the turned picture (no swap).
    void Draw();
    // Draws drawList as it stands (uiUnchanged: the same as in the last frame drawn).
    void DrawPicture(bool uiUnchanged = false);
    void ReapBrowsers();
    // Keeps SDL's text input (and the IME window) on exactly while a text field wants it.
    void SyncTextInput();

    HostOptions options;
    SDL_Window* window = nullptr;
    void* context = nullptr;
    std::unique_ptr<Renderer> renderer;
    Scene* shownScene = nullptr;
    std::unique_ptr<ScenePass> scenePass;  // draws shownScene once the renderer exists
    DrawList drawList;                     // as last presented
    DrawList building;                     // this frame's, compared with drawList
    Color drawnBackground;
    bool mustDraw = true;  // the window's pixels were lost or overwritten
    bool lastFrameDrew = false;
    std::uint64_t framesDrawn = 0;
    MemoryTrim memoryTrim;                    // hands freed memory back once the app settles
    std::vector<int> platformFds;             // the window system's event sockets
    int surfaceWidth = 0, surfaceHeight = 0;  // the window's drawable, in pixels
    Rect shown;  // where the screen lands on the surface (pixels from the bottom-left)
    std::vector<int> waitFds;
    DeepLinkChannel links;
    std::chrono::steady_clock::time_point lastFrame;
    bool firstFrame = true;
    bool pointerDown = false;
    bool textInputOn = false;
    std::vector<int> browsers;  // child processes still to be reaped
};

}  // namespace engine
