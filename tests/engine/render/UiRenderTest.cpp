// A small UI tree drawn by the offscreen host: a nine-sliced rounded panel, a label, and a masked image
// larger than its mask. The screenshot PNG is read back and checked at known points.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/host/HostApp.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/render/GlTestSupport.h"

namespace engine {
namespace {

using test::Near;
using test::Pixel;

constexpr int W = 360, H = 800;  // one canvas unit per pixel

// A white 64 × 64 square with corners rounded at 16 texels, sliced 16 on every side.
SpritePtr RoundedSprite() {
    auto texture = std::make_shared<Texture>(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            float qx = std::max(std::abs(float(x) + 0.5f - 32) - 16, 0.0f);
            float qy = std::max(std::abs(float(y) + 0.5f - 32) - 16, 0.0f);
            float coverage = std::clamp(16.5f - std::sqrt(qx * qx + qy * qy), 0.0f, 1.0f);
            std::size_t i = (std::size_t(y) * 64 + x) * 4;
            auto& p = texture->MutablePixels();
            p[i] = p[i + 1] = p[i + 2] = 255;
            p[i + 3] = std::uint8_t(coverage * 255);
        }
    }
    texture->MarkChanged();
    SpritePtr sprite = Sprite::Whole(texture, 100);
    sprite->borderLeft = sprite->borderBottom = sprite->borderRight = sprite->borderTop = 16;
    return sprite;
}

void Place(RectTransform& node, float x0, float y0, float x1, float y1) {
    node.SetAnchors({0, 0}, {0, 0});
    node.SetPivot({0, 0});
    node.SetAnchoredPosition({x0, y0});
    node.SetSizeDelta({x1 - x0, y1 - y0});
}

struct Tree : HostApp {
    explicit Tree(SdlHost& host) : host(host) {}
    void Start() override {
        host.SetBackgroundColor(Color(0, 0, 0.5f, 1));
        Canvas* canvas = host.Ui().CreateCanvas("Canvas");
        RectTransform& root = canvas->rectTransform();

        RectTransform* panel = root.AddChild("Panel");
        Place(*panel, 20, 560, 340, 780);
        auto* image = panel->AddComponent<Image>();
        image->SetSprite(RoundedSprite(), "rounded16");
        image->SetType(ImageType::Sliced);
        image->color = Color(1, 0, 0, 1);

        RectTransform* labelNode = panel->AddChild("Label");
        labelNode->SetAnchors({0, 0}, {1, 1});
        labelNode->SetOffsetMin({20, 20});
        labelNode->SetOffsetMax({-20, -20});
        label = labelNode->AddComponent<Text>();
        label->SetFont(
            Font::FromFile(std::string(VELUNORA_SOURCE_DIR) + "/resources/Fonts/Vazirmatn-Bold.ttf"));
        label->SetFontSize(72);
        label->SetText("IIII");
        label->alignment = TextAnchor::MiddleCenter;
        label->color = Color(1, 1, 1, 1);

        RectTransform* mask = root.AddChild("Mask");
        Place(*mask, 40, 100, 320, 300);
        mask->AddComponent<RectMask>();
        RectTransform* big = mask->AddChild("Big");
        big->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        big->SetSizeDelta({600, 600});
        big->AddComponent<Image>()->color = Color(0, 1, 0, 1);
    }

    SdlHost& host;
    Text* label = nullptr;
};

TEST(UiRenderTest, DrawsSlicedPanelsTextAndMasks) {
    HostOptions options = HostOptions::Parse({"--offscreen", "--size", "360x800"});
    SdlHost host(options);
    host.Open();
    Tree app(host);
    host.SetApp(&app);
    for (int i = 0; i < 3; ++i)
        host.RunFrame();

    auto dir = std::filesystem::temp_directory_path() / ("velunora-ui-render-" + std::to_string(getpid()));
    host.Screenshot(dir / "tree.png");
    TexturePtr shot = DecodeImage(Files::ReadBytes(dir / "tree.png"));
    ASSERT_EQ(shot->Width(), W);
    ASSERT_EQ(shot->Height(), H);
    auto at = [&](int x, int y) { return test::At(shot->Pixels(), W, H, x, y); };
    const Pixel background{0, 0, 128}, red{255, 0, 0}, green{0, 255, 0}, white{255, 255, 255};

    // The panel: filled edges and centre, cut corners (radius 16 units on screen).
    EXPECT_TRUE(Near(at(180, 565), red));
    EXPECT_TRUE(Near(at(25, 670), red));
    EXPECT_TRUE(Near(at(21, 561), background));
    EXPECT_TRUE(Near(at(338, 778), background));
    EXPECT_TRUE(Near(at(30, 570), red));
    EXPECT_TRUE(Near(at(16, 670), background));  // outside the panel

    // The label: the stem of each I is white at the middle of its advance, red between the letters'
    // stems.
    const TextLayout& layout = app.label->Layout();
    ASSERT_EQ(layout.glyphs.size(), 4u);
    Rect world = app.label->rectTransform().WorldRect();
    int whiteStems = 0;
    for (const PlacedGlyph& g : layout.glyphs) {
        int x = int(world.x + g.x - app.label->rectTransform().rect().x + g.advance / 2);
        int y = int(world.y + g.baseline - app.label->rectTransform().rect().y + 20);
        if (Near(at(x, y), white, 12)) ++whiteStems;
    }
    EXPECT_EQ(whiteStems, 4);

    // The mask: the big image shows only inside 40..320 × 100..300.
    EXPECT_TRUE(Near(at(180, 200), green));
    EXPECT_TRUE(Near(at(41, 101), green));
    EXPECT_TRUE(Near(at(319, 299), green));
    EXPECT_TRUE(Near(at(38, 200), background));
    EXPECT_TRUE(Near(at(180, 302), background));
    EXPECT_TRUE(Near(at(322, 98), background));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
