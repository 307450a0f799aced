// Kit widgets drawn by the offscreen host and read back from the screenshot: a primary button (rounded
// fill in the theme's colour, the forward arrow in its text colour), a Persian label drawn at the right
// of its rectangle and an English one at the left, and a tinted icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/host/HostApp.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "ui/PersianLabel.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

// Mesa keeps a few allocations until the process ends; address errors are still caught.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace tutor {
namespace {

constexpr int W = 360, H = 800;  // one canvas unit per pixel

using Pixel = std::array<int, 3>;

Pixel ToPixel(engine::Color c) {
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

bool Near(const Pixel& a, const Pixel& b, int tolerance) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// Places node by its corners in canvas units from the lower-left.
void Place(engine::RectTransform* node, float x0, float y0, float x1, float y1) {
    node->SetAnchors({0, 0}, {0, 0});
    node->SetPivot({0, 0});
    node->SetAnchoredPosition({x0, y0});
    node->SetSizeDelta({x1 - x0, y1 - y0});
}

struct Widgets : engine::HostApp {
    explicit Widgets(engine::SdlHost& host) : host(host) {}
    void Start() override {
        Theme::UseSettings(nullptr);
        Theme::Load("dark");
        host.SetBackgroundColor(Theme::C("bg"));
        engine::RectTransform* root = &host.Ui().CreateCanvas("Canvas")->rectTransform();
        Place(&UiKit::PrimaryButton(root, "شروع گفتگو", nullptr)->rectTransform(), 20, 600, 340, 652);
        Place(&UiKit::Label(root, "سلام", TextStyle::Heading)->rectTransform(), 20, 400, 340, 440);
        Place(&UiKit::Label(root, "Hi", TextStyle::Heading)->rectTransform(), 20, 300, 340, 340);
        Place(&UiKit::Icon(root, "ic_stop_fill", 48, "accent")->rectTransform(), 156, 150, 204, 198);
    }
    engine::SdlHost& host;
};

class UiKitRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host = std::make_unique<engine::SdlHost>(
            engine::HostOptions::Parse({"--offscreen", "--size", "360x800"}));
        host->Open();
        app = std::make_unique<Widgets>(*host);
        host->SetApp(app.get());
        for (int i = 0; i < 4; ++i)
            host->RunFrame();
        dir = std::filesystem::temp_directory_path() / ("velunora-ui-kit-render-" + std::to_string(getpid()));
        host->Screenshot(dir / "kit.png");
        shot = engine::DecodeImage(engine::Files::ReadBytes(dir / "kit.png"));
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        Theme::Unload();
    }

    // Pixel (x, y) with y counted from the bottom, as the canvas places things.
    Pixel At(int x, int y) const {
        const std::size_t i = (std::size_t(H - 1 - y) * W + x) * 4;
        const auto& p = shot->Pixels();
        return {p[i], p[i + 1], p[i + 2]};
    }
    // Pixels in columns x0..x1 and rows y0..y1 that differ from the background.
    int Ink(int x0, int x1, int y0, int y1) const {
        const Pixel bg = ToPixel(Theme::C("bg"));
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                n += !Near(At(x, y), bg, 24);
        }
        return n;
    }

    std::unique_ptr<engine::SdlHost> host;
    std::unique_ptr<Widgets> app;
    std::filesystem::path dir;
    engine::TexturePtr shot;
};

}  // namespace

TEST_F(UiKitRenderTest, PrimaryButtonIsARoundedFillWithTheArrowInItsTextColour) {
    ASSERT_EQ(shot->Width(), W);
    const Pixel primary = ToPixel(Theme::C("primary")), bg = ToPixel(Theme::C("bg"));
    EXPECT_TRUE(Near(At(120, 626), primary, 3));  // between the arrow and the right-aligned text
    EXPECT_TRUE(Near(At(180, 602), primary, 3));  // bottom edge
    EXPECT_TRUE(Near(At(21, 601), bg, 3));        // the corner is rounded away
    EXPECT_TRUE(Near(At(338, 650), bg, 3));
    // The arrow's shaft crosses the middle of its 22-unit icon at 16 units from the left edge.
    EXPECT_TRUE(Near(At(47, 626), ToPixel(Theme::C("onPrimary")), 40));
}

TEST_F(UiKitRenderTest, PersianReadsFromTheRightAndEnglishFromTheLeft) {
    EXPECT_GT(Ink(220, 340, 400, 440), 100);  // "سلام" at the right of its label
    EXPECT_EQ(Ink(20, 200, 400, 440), 0);
    EXPECT_GT(Ink(20, 140, 300, 340), 50);  // "Hi" at the left of its label
    EXPECT_EQ(Ink(160, 340, 300, 340), 0);
}

TEST_F(UiKitRenderTest, IconsAreTintedByTheirToken) {
    EXPECT_TRUE(Near(At(180, 174), ToPixel(Theme::C("accent")), 3));  // the centre of the stop square
    EXPECT_TRUE(Near(At(157, 151), ToPixel(Theme::C("bg")), 3));      // its rounded corner's outside
}

}  // namespace tutor
