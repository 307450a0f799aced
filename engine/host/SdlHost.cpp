#include "engine/host/SdlHost.h"

// epoxy must come before any header that pulls in GL declarations (SDL's included).
#include <epoxy/gl.h>

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/SdlEventSockets.h"
#include "engine/host/UiScriptRunner.h"
#include "engine/render/Renderer.h"
#include "engine/render/ScenePass.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/UiSystem.h"

extern char** environ;

namespace engine {

namespace {

// Frames that something wants come at this rate (vsync paces a window's swaps as well).
constexpr double FrameSeconds = 1.0 / 60.0;
// The longest sleep while nothing wants a frame: a lingering link client's deadline is checked then.
constexpr double IdleWakeSeconds = 1.0;
// Without a platform socket to sleep on (a window system other than X11), events are looked for this
// often while idle.
constexpr double EventPollSeconds = 1.0 / 100.0;
// A stalled frame (a debugger, a slow disk) is not allowed to make animations jump further than this.
constexpr double MaxFrameDelta = 1.0 / 3.0;

std::runtime_error SdlError(const std::string& what) {
    return std::runtime_error("host: " + what + ": " + SDL_GetError());
}

}  // namespace

SdlHost::SdlHost(HostOptions o) : options(std::move(o)) {
    SetLaunchUrl(options.launchUrl);
    UpdateScreen();
}

SdlHost::~SdlHost() {
    scenePass.reset();
    renderer.reset();
    if (context != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    ReapBrowsers();
}

void SdlHost::Open() {
    if (window != nullptr) return;
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw SdlError("cannot start SDL video");

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    window = SDL_CreateWindow("Velunora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                              options.height, flags);
    if (window == nullptr) {
        std::runtime_error error = SdlError("cannot open a window");
        SDL_Quit();
        throw error;
    }
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) throw SdlError("cannot create an OpenGL ES 3.0 context");
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
    SDL_GL_SetSwapInterval(options.offscreen ? 0 : 1);
    renderer = std::make_unique<Renderer>();
    ShowScene(shownScene);
    SDL_StopTextInput();
    Ui().Events().SetClipboardSource([] {
        std::string text;
        if (char* clip = SDL_GetClipboardText(); clip != nullptr) {
            text = clip;
            SDL_free(clip);
        }
        return text;
    });
    UpdateScreen();
    platformFds = SdlEventSockets(window);
    Log::Info(std::string("host: ") + (options.offscreen ? "offscreen " : "window ") +
              std::to_string(ScreenWidth()) + "x" + std::to_string(ScreenHeight()) + ", " +
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

Renderer& SdlHost::GetRenderer() {
    Open();
    return *renderer;
}

int SdlHost::Run(HostApp& hostApp) {
    if (!options.launchUrl.empty() && DeepLinkChannel::HandOver(options.launchUrl)) {
        Log::Info("host: the link went to the running instance");
        return 0;
    }
    std::unique_ptr<UiScriptRunner> script;
    if (!options.uiScript.empty()) {
        try {
            script = std::make_unique<UiScriptRunner>(*this, UiScript::Load(options.uiScript));
        } catch (const std::exception& e) {
            Log::Warning(e.what());
            return 1;
        }
    }
    Open();
    links.Listen();
    SetApp(&hostApp);
    if (script) script->Start();
    while (!QuitRequested()) {
        auto begin = std::chrono::steady_clock::now();
        RunFrame();
        WaitForNextFrame(begin);
    }
    SetApp(nullptr);
    return ExitCode();
}

bool SdlHost::WantsNextFrame() const {
    if (Host::WantsNextFrame() || lastFrameDrew) return true;
    // The stage on screen animates itself: its avatar needs every frame to move.
    const ScenePass* scene = renderer ? renderer->GetScenePass() : nullptr;
    return scene != nullptr && scene->IsShowing();
}

void SdlHost::WaitForNextFrame(std::chrono::steady_clock::time_point frameStart) {
    using Seconds = std::chrono::duration<double>;
    const auto frameDue =
        frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(FrameSeconds));
    bool wanted = WantsNextFrame();
    memoryTrim.AfterFrame(framesDrawn, std::chrono::steady_clock::now());
    Scheduler& scheduler = Scheduler::Main();
    const bool blindToEvents = !options.offscreen && platformFds.empty();
    while (!QuitRequested()) {
        double wait = wanted ? Seconds(frameDue - std::chrono::steady_clock::now()).count()
                             : (blindToEvents ? EventPollSeconds : IdleWakeSeconds);
        if (std::optional<double> timer = scheduler.NextTimerDue())
            wait = std::min(wait, *timer - Time::Realtime());
        if (wait <= 0) {
            if (wanted) return;
            scheduler.RunTurn();  // a timer is due: its task goes on, and its frame follows
            wanted = true;
            continue;
        }
        waitFds = platformFds;
        links.AppendWaitFds(waitFds);
        bool arrived = scheduler.WaitForWork(wait, waitFds);
        if (!arrived && !blindToEvents) continue;
        // Something came: hand it to its task now rather than at the next frame, then draw what it did.
        PollPlatformEvents();
        scheduler.RunTurn();
        if (arrived || Host::WantsNextFrame()) wanted = true;
    }
}

// The surface is the drawable in pixels (a HiDPI window has more pixels than window units; the offscreen
// surface keeps the size it was made with). The screen is the surface turned to the orientation lock,
// and the safe insets from the command line are kept as the window changes size.
void SdlHost::UpdateScreen() {
    int w = options.width, h = options.height;
    if (window != nullptr && !options.offscreen) SDL_GL_GetDrawableSize(window, &w, &h);
    surfaceWidth = w;
    surfaceHeight = h;
    ScreenOrientation lock = Orientation();
    bool portrait = lock == ScreenOrientation::Portrait || lock == ScreenOrientation::PortraitUpsideDown;
    bool landscape = lock == ScreenOrientation::LandscapeLeft || lock == ScreenOrientation::LandscapeRight;
    if ((portrait && w > h) || (landscape && h > w)) std::swap(w, h);
    // Letterbox: the largest copy of the screen that fits the surface, centred.
    float scale =
        std::min(float(surfaceWidth) / float(std::max(w, 1)), float(surfaceHeight) / float(std::max(h, 1)));
    float shownW = std::round(float(w) * scale), shownH = std::round(float(h) * scale);
    shown = Rect(std::floor((float(surfaceWidth) - shownW) / 2),
                 std::floor((float(surfaceHeight) - shownH) / 2), shownW, shownH);
    int top = std::min(options.safeTop, h), bottom = std::min(options.safeBottom, h - top);
    SetScreen(w, h, Rect(0, float(bottom), float(w), float(h - top - bottom)));
}

Vector2 SdlHost::WindowToScreen(int x, int y) const {
    int windowW = 1, windowH = 1;
    if (window != nullptr) SDL_GetWindowSize(window, &windowW, &windowH);
    float px = float(x) * float(surfaceWidth) / float(std::max(windowW, 1));
    float pyFromBottom = float(surfaceHeight) - float(y) * float(surfaceHeight) / float(std::max(windowH, 1));
    return {(px - shown.x) * float(ScreenWidth()) / std::max(shown.width, 1.0f),
            (pyFromBottom - shown.y) * float(ScreenHeight()) / std::max(shown.height, 1.0f)};
}

// A window turns with the lock (when the window manager lets it); the offscreen surface cannot, and its
// screen is turned inside it instead.
void SdlHost::SetOrientation(ScreenOrientation o) {
    Host::SetOrientation(o);
    bool portrait = o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
    bool landscape = o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
    if (!options.offscreen &&
        ((portrait && options.width > options.height) || (landscape && options.height > options.width))) {
        std::swap(options.width, options.height);
        if (window != nullptr) SDL_SetWindowSize(window, options.width, options.height);
    }
    UpdateScreen();
}

double SdlHost::FrameDelta() {
    auto now = std::chrono::steady_clock::now();
    double dt = firstFrame ? 0.0 : std::chrono::duration<double>(now - lastFrame).count();
    firstFrame = false;
    lastFrame = now;
    return std::clamp(dt, 0.0, MaxFrameDelta);
}

void SdlHost::PollPlatformEvents() {
    ReapBrowsers();
    links.Poll([this](std::string url) { ActivateDeepLink(std::move(url)); });
    if (window == nullptr) return;

    // Mouse positions come in window units from the top; the UI wants pixels from the bottom.
    auto toScreen = [this](int x, int y) { return WindowToScreen(x, y); };
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                Quit(0);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    options.width = event.window.data1;
                    options.height = event.window.data2;
                    UpdateScreen();
                } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    mustDraw = true;
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    ChangeFocus(true);
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    ChangeFocus(false);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pointerDown = true;
                    QueueInput({InputKind::PointerDown, toScreen(event.button.x, event.button.y)});
                }
                break;
            case SDL_MOUSEMOTION:
                // A finger has no hover: the pointer moves only while pressed.
                if (pointerDown)
                    QueueInput({InputKind::PointerMove, toScreen(event.motion.x, event.motion.y)});
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && pointerDown) {
                    pointerDown = false;
                    QueueInput({InputKind::PointerUp, toScreen(event.button.x, event.button.y)});
                }
                break;
            case SDL_MOUSEWHEEL: {
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                InputEvent wheel{InputKind::Wheel, toScreen(mx, my)};
                wheel.delta = {event.wheel.preciseX, event.wheel.preciseY};
                QueueInput(std::move(wheel));
                break;
            }
            case SDL_TEXTINPUT: {
                InputEvent text{InputKind::TextInput};
                text.text = event.text.text;
                QueueInput(std::move(text));
                break;
            }
            case SDL_TEXTEDITING: {
                InputEvent composition{InputKind::Composition};
                composition.text = event.edit.text;
                composition.cursor = event.edit.start;
                QueueInput(std::move(composition));
                break;
            }
            case SDL_KEYDOWN: {
                SDL_Keycode sym = event.key.keysym.sym;
                bool command = (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
                struct Mapping {
                    SDL_Keycode sdl;
                    Key key;
                };
                static constexpr Mapping Keys[] = {
                    {SDLK_BACKSPACE, Key::Backspace}, {SDLK_DELETE, Key::Delete},  {SDLK_LEFT, Key::Left},
                    {SDLK_RIGHT, Key::Right},         {SDLK_HOME, Key::Home},      {SDLK_END, Key::End},
                    {SDLK_RETURN, Key::Enter},        {SDLK_KP_ENTER, Key::Enter},
                };
                InputEvent press{InputKind::KeyPress};
                if (command && sym == SDLK_v) {
                    press.key = Key::Paste;
                    QueueInput(std::move(press));
                    break;
                }
                for (const Mapping& m : Keys) {
                    if (m.sdl == sym) {
                        press.key = m.key;
                        QueueInput(std::move(press));
                        break;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
}

void SdlHost::SyncTextInput() {
    bool wanted = Ui().Events().WantsTextInput();
    if (wanted != textInputOn) {
        textInputOn = wanted;
        if (wanted) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
    if (!wanted) return;
    if (std::optional<Rect> field = Ui().Events().TextInputRect()) {
        // The IME window goes under the field; SDL counts window units from the top.
        int windowW = 1, windowH = 1;
        SDL_GetWindowSize(window, &windowW, &windowH);
        float sx = shown.width / float(std::max(ScreenWidth(), 1)) * float(windowW) /
                   float(std::max(surfaceWidth, 1));
        float sy = shown.height / float(std::max(ScreenHeight(), 1)) * float(windowH) /
                   float(std::max(surfaceHeight, 1));
        float left = shown.x * float(windowW) / float(std::max(surfaceWidth, 1));
        float top =
            (float(surfaceHeight) - shown.yMax()) * float(windowH) / float(std::max(surfaceHeight, 1));
        SDL_Rect r{int(left + field->x * sx), int(top + (float(ScreenHeight()) - field->yMax()) * sy),
                   int(field->width * sx), int(field->height * sy)};
        SDL_SetTextInputRect(&r);
    }
}

void SdlHost::Draw() {
    Ui().BuildDrawList(drawList);
    DrawPicture();
}

void SdlHost::DrawPicture(bool uiUnchanged) {
    if (ScreenWidth() == surfaceWidth && ScreenHeight() == surfaceHeight) {
        renderer->UseWindowTarget();
    } else {
        renderer->UsePictureTarget(ScreenWidth(), ScreenHeight());
    }
    renderer->RenderFrame(ScreenWidth(), ScreenHeight(), BackgroundColor(), &drawList, uiUnchanged);
    drawList.MarkShown();
    drawnBackground = BackgroundColor();
}

void SdlHost::ShowScene(Scene* scene) {
    shownScene = scene;
    if (renderer == nullptr) return;  // Open shows it
    renderer->SetScenePass(nullptr);
    scenePass.reset();
    if (scene != nullptr) scenePass = std::make_unique<SceneRenderer>(*scene);
    renderer->SetScenePass(scenePass.get());
    mustDraw = true;
}

// The UI's draw list is built every frame and compared with the one on screen: that catches every
// change (a field set directly, an atlas that grew) at the cost of the list, not of the pixels.
void SdlHost::Render() {
    if (window == nullptr) return;
    SyncTextInput();
    Ui().BuildDrawList(building);
    ScenePass* scene = renderer->GetScenePass();
    const bool uiSame = !mustDraw && building.SamePicture(drawList);
    lastFrameDrew =
        !uiSame || !(BackgroundColor() == drawnBackground) || (scene != nullptr && scene->Changed());
    if (!lastFrameDrew) return;
    std::swap(building, drawList);
    DrawPicture(uiSame);
    if (renderer->DrawsToPicture()) {
        renderer->PresentPicture({int(shown.x), int(shown.y), int(shown.width), int(shown.height)},
                                 surfaceWidth, surfaceHeight);
    }
    renderer->EndFrame();
    mustDraw = false;
    SDL_GL_SwapWindow(window);
    ++framesDrawn;
}

// Drawn on demand (a script step, a tool) rather than at the end of the frame, so it holds the latest
// state even when the last frame drew nothing: pending layout runs first, but not the per-frame work, so
// animations do not advance twice in one frame.
void SdlHost::Screenshot(const std::filesystem::path& path) {
    Open();
    Ui().SetScreenSize(ScreenWidth(), ScreenHeight());
    Ui().ForceLayout();
    Draw();
    renderer->Screenshot(path);
    // The back buffer now holds the screenshot's frame, which was never presented.
    mustDraw = true;
}

// The browser is started directly with the URL as its one argument: no shell ever sees the URL.
void SdlHost::LaunchBrowser(const std::string& url) {
    if (options.offscreen) {
        Log::Info("host: offscreen, not opening a browser for " + url);
        return;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        Log::Warning("host: cannot start xdg-open to open a link");
        return;
    }
    browsers.push_back(pid);
}

void SdlHost::ReapBrowsers() {
    std::erase_if(browsers, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace engine
