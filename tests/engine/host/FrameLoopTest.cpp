// The desktop host's frame loop on SDL's offscreen driver: a frame draws and presents only when its
// picture changed, a screenshot shows the latest state even after frames that drew nothing, and between
// frames the loop sleeps until something arrives and hands it to its task before the next frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/host/HostApp.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// 360 × 800 pixels, one canvas unit per pixel: a box in the middle and a label above it.
struct Screen : HostApp {
    explicit Screen(Host& host) : host(host) {}
    void Start() override {
        RectTransform& root = host.Ui().CreateCanvas("Canvas")->rectTransform();
        boxNode = root.AddChild("Box");
        boxNode->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        boxNode->SetSizeDelta({200, 200});
        box = boxNode->AddComponent<Image>();
        box->color = {1, 0, 0, 1};
        RectTransform* labelNode = root.AddChild("Label");
        labelNode->SetAnchors({0, 1}, {1, 1});
        labelNode->SetPivot({0.5f, 1});
        labelNode->SetSizeDelta({0, 60});
        label = labelNode->AddComponent<Text>();
        label->SetText("hello");
    }
    Host& host;
    RectTransform* boxNode = nullptr;
    Image* box = nullptr;
    Text* label = nullptr;
};

struct Running {
    SdlHost host{HostOptions::Parse({"--offscreen", "--size", "360x800"})};
    Screen app{host};
    Running() {
        host.Open();
        host.SetApp(&app);
        host.RunFrame();
        host.RunFrame();  // the first frames draw; from here on only changes do
    }
};

// The colour at the centre of a written PNG.
std::array<int, 3> CentreOf(const fs::path& png) {
    std::vector<std::uint8_t> bytes = Files::ReadBytes(png);
    TexturePtr image = DecodeImage(bytes);
    std::size_t i = (std::size_t(image->Height() / 2) * image->Width() + image->Width() / 2) * 4;
    const auto& p = image->Pixels();
    return {p[i], p[i + 1], p[i + 2]};
}

TEST(FrameLoopTest, AFrameDrawsOnlyWhenItsPictureChanged) {
    Running r;
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"label text", [&] { r.app.label->SetText("changed"); }},
        {"colour written into the field",
         [&] {
             r.app.box->color = {0, 0, 1, 1};
         }},
        {"node moved",
         [&] {
             r.app.boxNode->SetAnchoredPosition({10, 0});
         }},
        {"node hidden", [&] { r.app.boxNode->SetActive(false); }},
        {"node shown again", [&] { r.app.boxNode->SetActive(true); }},
        {"background colour",
         [&] {
             r.host.SetBackgroundColor({0.2f, 0.2f, 0.2f, 1});
         }},
    };
    r.host.RunFrame();
    EXPECT_FALSE(r.host.LastFrameDrew());
    for (const Case& c : cases) {
        const std::uint64_t drawn = r.host.FramesDrawn();
        c.change();
        r.host.RunFrame();
        EXPECT_TRUE(r.host.LastFrameDrew()) << c.what;
        EXPECT_EQ(r.host.FramesDrawn(), drawn + 1) << c.what;
        r.host.RunFrame();
        EXPECT_FALSE(r.host.LastFrameDrew()) << "the frame after: " << c.what;
    }
    // The same text again is no change.
    r.app.label->SetText("changed");
    r.host.RunFrame();
    EXPECT_FALSE(r.host.LastFrameDrew());
}

TEST(FrameLoopTest, AScreenshotInAnUndrawnFrameHoldsTheLatestPicture) {
    Running r;
    const fs::path dir = fs::temp_directory_path() / ("velunora-frameloop-" + std::to_string(getpid()));
    r.host.RunFrame();
    ASSERT_FALSE(r.host.LastFrameDrew());
    r.host.Screenshot(dir / "red.png");
    EXPECT_EQ(CentreOf(dir / "red.png"), (std::array<int, 3>{255, 0, 0}));

    // Changed after the last frame ran: the screenshot still shows it.
    r.app.box->color = {0, 1, 0, 1};
    r.host.Screenshot(dir / "green.png");
    EXPECT_EQ(CentreOf(dir / "green.png"), (std::array<int, 3>{0, 255, 0}));
    // The screenshot was drawn into the window's buffer without being shown: the next frame shows it.
    r.host.RunFrame();
    EXPECT_TRUE(r.host.LastFrameDrew());
    fs::remove_all(dir);
}

TEST(FrameLoopTest, WantsFramesOnlyWhileSomethingMoves) {
    Running r;
    r.host.RunFrame();
    EXPECT_FALSE(r.host.WantsNextFrame());
    // A task waiting for the next frame keeps the frame rate until it is done.
    auto twoFrames = []() -> Task<void> {
        co_await NextFrame();
        co_await NextFrame();
    };
    Task<void> task = twoFrames();
    EXPECT_TRUE(r.host.WantsNextFrame());
    r.host.RunFrame();
    r.host.RunFrame();
    EXPECT_TRUE(task.IsDone());
    EXPECT_FALSE(r.host.WantsNextFrame());
    // A frame that changed the picture asks for one more, which finds it still.
    r.app.label->SetText("moved on");
    r.host.RunFrame();
    EXPECT_TRUE(r.host.WantsNextFrame());
    r.host.RunFrame();
    EXPECT_FALSE(r.host.WantsNextFrame());
}

// Nothing wants a frame: the loop sleeps until work arrives from another thread and runs it at once,
// before the next frame.
TEST(FrameLoopTest, TheIdleLoopWakesForWorkAndRunsItBeforeTheNextFrame) {
    Running r;
    r.host.RunFrame();
    ASSERT_FALSE(r.host.WantsNextFrame());
    const std::int64_t frames = Time::FrameCount();
    bool ran = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Scheduler::Main().Post([&] {
            ran = true;
            r.app.label->SetText("from the worker");
        });
    });
    r.host.WaitForNextFrame(std::chrono::steady_clock::now());
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(Time::FrameCount(), frames);
    r.host.RunFrame();
    EXPECT_TRUE(r.host.LastFrameDrew());
}

}  // namespace
}  // namespace engine
