// The desktop host on SDL's offscreen driver: SDL's mouse, keyboard, IME, clipboard, focus and quit
// events reach the UI as touch and text, text input follows the focused field, a portrait app on a
// landscape surface is shown whole, and --ui-script runs to exit code 0 or fails with 1.
#include "engine/host/SdlHost.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/host/HostApp.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// 360 × 800 pixels, one canvas unit per pixel: a button at the top, a field below it, a scroll view.
struct Screen : HostApp {
    explicit Screen(Host& host) : host(host) {}
    void Start() override {
        RectTransform& root = host.Ui().CreateCanvas("Canvas")->rectTransform();
        RectTransform* ok = Place(root, "Ok", 20, 700, 160, 60);  // y from the bottom
        ok->AddComponent<Image>();
        ok->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        RectTransform* fieldNode = Place(root, "Field", 20, 600, 320, 50);
        fieldNode->AddComponent<Image>();
        field = fieldNode->AddComponent<InputField>();
        RectTransform* text = fieldNode->AddChild("Text");
        field->SetTextComponent(text->AddComponent<Text>());
        RectTransform* list = Place(root, "List", 20, 100, 320, 300);
        list->AddComponent<Image>();
        scroll = list->AddComponent<ScrollRect>();
        scroll->horizontal = false;
        scroll->inertia = false;
        RectTransform* content = list->AddChild("Content");
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 2000});
        scroll->SetContent(content);
    }
    void OnApplicationFocus(bool focus) override { focusChanges.push_back(focus); }

    static RectTransform* Place(RectTransform& parent, const char* name, float x, float y, float w, float h) {
        RectTransform* node = parent.AddChild(name);
        node->SetAnchors({0, 0}, {0, 0});
        node->SetPivot({0, 0});
        node->SetAnchoredPosition({x, y});
        node->SetSizeDelta({w, h});
        return node;
    }

    Host& host;
    InputField* field = nullptr;
    ScrollRect* scroll = nullptr;
    int clicks = 0;
    std::vector<bool> focusChanges;
};

HostOptions Offscreen() {
    return HostOptions::Parse({"--offscreen", "--size", "360x800"});
}

// SDL counts window positions from the top-left.
void Mouse(Uint32 type, int x, int yFromTop) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = yFromTop;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = yFromTop;
    }
    SDL_PushEvent(&e);
}

void Key(SDL_Keycode key, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void TextEvent(Uint32 type, const char* text, int start = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    } else {
        std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
        e.edit.start = start;
    }
    SDL_PushEvent(&e);
}

void WindowEvent(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    SDL_PushEvent(&e);
}

struct Running {
    SdlHost host{Offscreen()};
    Screen app{host};
    Running() {
        host.Open();
        host.SetApp(&app);
        host.RunFrame();
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            host.RunFrame();
    }
};

TEST(SdlHostTest, MouseActsAsTouch) {
    Running r;
    EXPECT_EQ(r.host.ScreenWidth(), 360);
    EXPECT_EQ(r.host.ScreenHeight(), 800);
    Mouse(SDL_MOUSEBUTTONDOWN, 90, 800 - 730);
    Mouse(SDL_MOUSEBUTTONUP, 90, 800 - 730);
    r.Frames();
    EXPECT_EQ(r.app.clicks, 1);

    // A press that moves away first is a drag: the list scrolls and nothing is clicked.
    float before = r.app.scroll->verticalNormalizedPosition();
    Mouse(SDL_MOUSEBUTTONDOWN, 180, 800 - 200);
    r.Frames();
    for (int step = 1; step <= 5; ++step) {
        Mouse(SDL_MOUSEMOTION, 180, 800 - 200 - step * 30);  // finger moves up the screen
        r.Frames();
    }
    Mouse(SDL_MOUSEBUTTONUP, 180, 800 - 350);
    r.Frames();
    EXPECT_LT(r.app.scroll->verticalNormalizedPosition(), before);
    EXPECT_EQ(r.app.clicks, 1);
}

TEST(SdlHostTest, KeyboardImeAndClipboardGoToTheFocusedField) {
    Running r;
    TextEvent(SDL_TEXTINPUT, "ignored");  // nothing focused yet
    r.Frames();
    EXPECT_FALSE(SDL_IsTextInputActive());

    Mouse(SDL_MOUSEBUTTONDOWN, 100, 800 - 625);
    Mouse(SDL_MOUSEBUTTONUP, 100, 800 - 625);
    r.Frames(2);
    ASSERT_TRUE(r.app.field->isFocused());
    EXPECT_TRUE(SDL_IsTextInputActive());  // the IME is on while the field wants text

    TextEvent(SDL_TEXTINPUT, "سلام ok");
    r.Frames();
    EXPECT_EQ(r.app.field->text(), "سلام ok");
    Key(SDLK_BACKSPACE);
    Key(SDLK_LEFT);
    Key(SDLK_BACKSPACE);
    r.Frames();
    EXPECT_EQ(r.app.field->text(), "سلامo");

    TextEvent(SDL_TEXTEDITING, "کت", 2);
    r.Frames();
    EXPECT_EQ(r.app.field->compositionString(), "کت");
    TextEvent(SDL_TEXTEDITING, "");
    TextEvent(SDL_TEXTINPUT, "کتاب");
    r.Frames();
    EXPECT_EQ(r.app.field->compositionString(), "");
    EXPECT_EQ(r.app.field->text(), "سلامکتابo");

    SDL_SetClipboardText(" 42");
    Key(SDLK_END);
    Key(SDLK_v, KMOD_LCTRL);
    r.Frames();
    EXPECT_EQ(r.app.field->text(), "سلامکتابo 42");

    // Tapping elsewhere takes the focus away and the IME off.
    Mouse(SDL_MOUSEBUTTONDOWN, 300, 800 - 20);
    Mouse(SDL_MOUSEBUTTONUP, 300, 800 - 20);
    r.Frames(2);
    EXPECT_FALSE(r.app.field->isFocused());
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(SdlHostTest, FocusAndQuitEvents) {
    Running r;
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    r.Frames();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    r.Frames();
    EXPECT_EQ(r.app.focusChanges, (std::vector<bool>{false, true}));
    EXPECT_FALSE(r.host.QuitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    r.Frames();
    EXPECT_TRUE(r.host.QuitRequested());
    EXPECT_EQ(r.host.ExitCode(), 0);
}

TEST(SdlHostTest, SafeAreaAndPortraitLock) {
    SdlHost host(HostOptions::Parse({"--offscreen", "--size", "900x400", "--safe-area", "30,20"}));
    host.Open();
    EXPECT_EQ(host.SafeArea(), Rect(0, 20, 900, 350));
    host.SetOrientation(ScreenOrientation::Portrait);
    EXPECT_EQ(host.ScreenWidth(), 400);
    EXPECT_EQ(host.ScreenHeight(), 900);
    EXPECT_EQ(host.SafeArea(), Rect(0, 20, 400, 850));
}

// A portrait app locks the orientation at start; on a landscape surface its screen is turned and the
// picture letterboxed into the surface: nothing is cut off, screenshots are upright, and a touch lands
// where the node is shown.
TEST(SdlHostTest, APortraitAppOnALandscapeSurfaceIsShownWhole) {
    struct Portrait : HostApp {
        explicit Portrait(Host& host) : host(host) {}
        void Start() override {
            host.SetOrientation(ScreenOrientation::Portrait);
            RectTransform& root = host.Ui().CreateCanvas("Canvas")->rectTransform();
            auto band = [&](const char* name, float anchorY, Color color) {
                RectTransform* node = root.AddChild(name);
                node->SetAnchors({0, anchorY}, {1, anchorY});
                node->SetPivot({0.5f, anchorY});
                node->SetSizeDelta({0, 100});
                node->AddComponent<Image>()->color = color;
                return node;
            };
            band("Top", 1, {1, 0, 0, 1});
            band("Bottom", 0, {0, 1, 0, 1})->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
        }
        Host& host;
        int clicks = 0;
    };
    SdlHost host(HostOptions::Parse({"--offscreen", "--size", "900x500"}));
    Portrait app(host);
    host.Open();
    host.SetApp(&app);
    host.RunFrame();
    host.RunFrame();
    EXPECT_EQ(host.ScreenWidth(), 500);
    EXPECT_EQ(host.ScreenHeight(), 900);

    const fs::path shot = fs::temp_directory_path() / ("velunora-portrait-" + std::to_string(getpid()) + ".png");
    host.Screenshot(shot);
    TexturePtr image = DecodeImage(Files::ReadBytes(shot));
    fs::remove(shot);
    ASSERT_EQ(image->Width(), 500);
    ASSERT_EQ(image->Height(), 900);
    auto rgb = [&](int x, int yFromTop) {
        std::size_t i = (std::size_t(yFromTop) * 500 + std::size_t(x)) * 4;
        return std::array<int, 3>{image->Pixels()[i], image->Pixels()[i + 1], image->Pixels()[i + 2]};
    };
    EXPECT_EQ(rgb(250, 5), (std::array<int, 3>{255, 0, 0}));    // the top band, at the very top
    EXPECT_EQ(rgb(250, 894), (std::array<int, 3>{0, 255, 0}));  // the bottom band, at the very bottom

    // The 500 × 900 screen is shown 278 × 500 in the middle of the 900 × 500 window: the bottom band is
    // the lowest 100 × 900 / 500 / 1.8 window units of that column.
    Mouse(SDL_MOUSEBUTTONDOWN, 450, 490);
    Mouse(SDL_MOUSEBUTTONUP, 450, 490);
    host.RunFrame();
    EXPECT_EQ(app.clicks, 1);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 490);  // in the black bar beside the screen
    Mouse(SDL_MOUSEBUTTONUP, 100, 490);
    host.RunFrame();
    EXPECT_EQ(app.clicks, 1);
}

class UiScriptOnSdlHost : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velunora-sdl-script-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int RunScript(const std::string& text) {
        std::ofstream(dir / "script.txt") << text;
        HostOptions options = Offscreen();
        options.uiScript = dir / "script.txt";
        SdlHost host(options);
        Screen app(host);
        int code = host.Run(app);
        clicks = app.clicks;
        return code;
    }
    fs::path dir;
    int clicks = 0;
};

TEST_F(UiScriptOnSdlHost, RunsToTheEndWithScreenshotsAndDumps) {
    int code = RunScript("wait Canvas/Ok\ntap Ok\nscreenshot " + (dir / "shot.png").string() + "\ndump " +
                         (dir / "tree.json").string() + "\nquit\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    EXPECT_NE(Files::ReadText(dir / "tree.json").find("Canvas/Field"), std::string::npos);
}

TEST_F(UiScriptOnSdlHost, FailsWithExitCodeOne) {
    EXPECT_EQ(RunScript("tap Ok\nwait Canvas/Nowhere 0.3\ntap Ok\n"), 1);
    EXPECT_EQ(clicks, 1);              // the steps before the failure ran, none after it
    EXPECT_EQ(RunScript("tap\n"), 1);  // a script that does not parse never opens a window
    std::error_code ec;
    fs::remove(dir / "script.txt", ec);
    HostOptions options = Offscreen();
    options.uiScript = dir / "missing.txt";
    SdlHost host(options);
    Screen app(host);
    EXPECT_EQ(host.Run(app), 1);
    EXPECT_FALSE(host.IsOpen());
}

}  // namespace
}  // namespace engine
