// The renderer on the offscreen host with hand-built draw lists: background clear, camera viewports,
// textured and tinted quads, premultiplied blending, nine-slice corners, glyphs, scissor masks,
// re-upload on a texture change and the PNG screenshot.
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/render/DrawList.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "tests/engine/render/GlTestSupport.h"

namespace engine {
namespace {

using test::At;
using test::Near;
using test::Pixel;

constexpr int W = 200, H = 120;

class RendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HostOptions options;
        options.offscreen = true;
        options.width = W;
        options.height = H;
        host = new SdlHost(options);
        host->Open();
    }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
    }
    Renderer& R() { return host->GetRenderer(); }
    Pixel At(int x, int y) { return test::At(frame, W, H, x, y); }
    void Draw(const DrawList& list, Color background = Color(0, 0, 0, 1)) {
        R().RenderFrame(W, H, background, &list);
        frame = R().ReadPixels();
        ASSERT_EQ(frame.size(), std::size_t(W) * H * 4);
    }

    static SdlHost* host;
    std::vector<std::uint8_t> frame;
};
SdlHost* RendererTest::host = nullptr;

TexturePtr Solid(int w, int h, Rgba8 c) {
    auto t = std::make_shared<Texture>(w, h);
    for (std::size_t i = 0; i < t->MutablePixels().size(); i += 4) {
        t->MutablePixels()[i] = c.r;
        t->MutablePixels()[i + 1] = c.g;
        t->MutablePixels()[i + 2] = c.b;
        t->MutablePixels()[i + 3] = c.a;
    }
    t->MarkChanged();
    return t;
}

TEST_F(RendererTest, ClearsAndDrawsTintedQuadsInPixelSpace) {
    DrawList list;
    list.Reset(W, H);
    list.AddRect({10, 10, 30, 20}, {255, 0, 0, 255});   // bottom-left area
    list.AddRect({150, 90, 20, 20}, {0, 0, 255, 255});  // top-right area
    list.AddQuad(Solid(2, 2, {0, 255, 0, 255}), {60, 10, 20, 20}, {0, 0, 2, 2}, {255, 255, 255, 255});
    list.AddQuad(Solid(2, 2, {255, 255, 255, 255}), {90, 10, 20, 20}, {0, 0, 2, 2}, {255, 128, 0, 255});
    list.AddRect({120, 10, 20, 20}, {255, 255, 255, 128});  // half-transparent white over the background
    Draw(list, Color(0.2f, 0.4f, 0.6f, 1));

    EXPECT_TRUE(Near(At(0, 0), {51, 102, 153})) << At(0, 0)[0];
    EXPECT_TRUE(Near(At(20, 20), {255, 0, 0}));
    EXPECT_TRUE(Near(At(45, 20), {51, 102, 153}));  // just right of the red rect
    EXPECT_TRUE(Near(At(160, 100), {0, 0, 255}));
    EXPECT_TRUE(Near(At(70, 20), {0, 255, 0}));
    EXPECT_TRUE(Near(At(100, 20), {255, 128, 0}));
    EXPECT_TRUE(Near(At(130, 20), {153, 179, 204}, 4));  // 0.5 white + 0.5 background
    // Edges land on whole pixels: x 10..39 is red, 40 is not.
    EXPECT_TRUE(Near(At(39, 15), {255, 0, 0}));
    EXPECT_TRUE(Near(At(40, 15), {51, 102, 153}));
}

TEST_F(RendererTest, TransparentTexelsNeverDarkenEdges) {
    // A white texel next to a transparent *black* one: premultiplied sampling keeps the blend white.
    auto t = std::make_shared<Texture>(2, 1);
    t->SetPixels(2, 1, {255, 255, 255, 255, 0, 0, 0, 0});
    DrawList list;
    list.Reset(W, H);
    list.AddQuad(t, {0, 0, 200, 120}, {0, 0, 2, 1}, {255, 255, 255, 255});
    Draw(list, Color(1, 1, 1, 1));
    for (int x = 0; x < W; x += 7)
        EXPECT_TRUE(Near(At(x, 60), {255, 255, 255}, 2)) << x;
}

TEST_F(RendererTest, NineSliceKeepsRoundedCorners) {
    // A 16 × 16 white box with corners rounded at a radius of 6 texels.
    auto sprite = std::make_shared<Texture>(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            float qx = std::max(std::abs(float(x) + 0.5f - 8) - 2, 0.0f);
            float qy = std::max(std::abs(float(y) + 0.5f - 8) - 2, 0.0f);
            bool inside = qx * qx + qy * qy <= 36;
            std::size_t i = (std::size_t(y) * 16 + x) * 4;
            sprite->MutablePixels()[i] = sprite->MutablePixels()[i + 1] = sprite->MutablePixels()[i + 2] =
                255;
            sprite->MutablePixels()[i + 3] = inside ? 255 : 0;
        }
    }
    sprite->MarkChanged();
    DrawList list;
    list.Reset(W, H);
    list.AddNineSlice(sprite, {20, 20, 160, 80}, {0, 0, 16, 16}, {8, 8, 8, 8}, {16, 16, 16, 16},
                      {255, 0, 0, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(100, 60), {255, 0, 0}));  // centre
    EXPECT_TRUE(Near(At(100, 21), {255, 0, 0}));  // bottom edge stretched
    EXPECT_TRUE(Near(At(21, 60), {255, 0, 0}));   // left edge stretched
    EXPECT_TRUE(Near(At(20, 20), {0, 0, 0}));     // the very corners are cut away
    EXPECT_TRUE(Near(At(179, 99), {0, 0, 0}));
    EXPECT_TRUE(Near(At(30, 30), {255, 0, 0}));  // inside the corner arc
}

TEST_F(RendererTest, ScissorClipsMaskedQuadsAndNests) {
    DrawList list;
    list.Reset(W, H);
    list.PushClip({50, 30, 100, 60});
    list.AddRect({0, 0, 200, 120}, {0, 255, 0, 255});
    list.PushClip({0, 0, 80, 50});  // inner mask: 50..80 × 30..50 remain
    list.AddRect({0, 0, 200, 120}, {255, 0, 255, 255});
    list.PopClip();
    list.PopClip();
    list.AddRect({0, 0, 10, 10}, {255, 255, 0, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(49, 60), {0, 0, 0}));
    EXPECT_TRUE(Near(At(50, 89), {0, 255, 0}) || Near(At(50, 89), {255, 0, 255}));
    EXPECT_TRUE(Near(At(149, 89), {0, 255, 0}));
    EXPECT_TRUE(Near(At(150, 60), {0, 0, 0}));
    EXPECT_TRUE(Near(At(100, 29), {0, 0, 0}));
    EXPECT_TRUE(Near(At(60, 40), {255, 0, 255}));
    EXPECT_TRUE(Near(At(85, 40), {0, 255, 0}));
    EXPECT_TRUE(Near(At(5, 5), {255, 255, 0}));  // after the pops nothing clips
}

TEST_F(RendererTest, ReuploadsWhenATextureChangesAndForgetsDeadOnes) {
    TexturePtr t = Solid(4, 4, {255, 0, 0, 255});
    DrawList list;
    list.Reset(W, H);
    list.AddQuad(t, {0, 0, 50, 50}, {0, 0, 4, 4}, {255, 255, 255, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {255, 0, 0}));
    std::uint64_t uploads = R().Textures().Uploads();

    Draw(list);  // unchanged: no upload
    EXPECT_EQ(R().Textures().Uploads(), uploads);

    std::vector<std::uint8_t> blue(4 * 4 * 4);
    for (std::size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = blue[i + 3] = 255;
    t->SetPixels(4, 4, blue);
    Draw(list);
    EXPECT_EQ(R().Textures().Uploads(), uploads + 1);
    EXPECT_TRUE(Near(At(25, 25), {0, 0, 255}));

    // A texture whose buffer disagrees with its size draws as plain white instead of reading past it.
    auto broken = std::make_shared<Texture>(4, 4);
    broken->MutablePixels().resize(3);
    list.Reset(W, H);
    list.AddQuad(broken, {0, 0, 50, 50}, {0, 0, 4, 4}, {0, 255, 0, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {0, 255, 0}));
}

TEST_F(RendererTest, ATextureThatCanBeMadeAgainGivesUpItsCpuCopyOnceUploaded) {
    TexturePtr t = Solid(4, 4, {255, 0, 0, 255});
    const std::vector<std::uint8_t> red = t->Pixels();
    int remade = 0;
    t->SetRemake([&] {
        ++remade;
        return red;
    });
    DrawList list;
    list.Reset(W, H);
    list.AddQuad(t, {0, 0, 50, 50}, {0, 0, 4, 4}, {255, 255, 255, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {255, 0, 0}));
    EXPECT_FALSE(t->HoldsPixels());
    const std::uint64_t uploads = R().Textures().Uploads();
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {255, 0, 0})) << "drawn from the GPU's copy";
    EXPECT_EQ(R().Textures().Uploads(), uploads);
    EXPECT_EQ(remade, 0);

    // Another renderer's textures (a new context) get the pixels made again.
    GpuTextures other;
    EXPECT_NE(other.Get(t), 0u);
    EXPECT_EQ(remade, 1);
    EXPECT_EQ(t->Pixels(), red);

    // Written in place, the pixels are the only copy: kept after the upload.
    std::vector<std::uint8_t>& pixels = t->MutablePixels();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0;
        pixels[i + 2] = 255;
    }
    t->MarkChanged();
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {0, 0, 255}));
    EXPECT_TRUE(t->HoldsPixels());

    // Pixels that cannot be made again come back empty with a warning, and draw as plain white.
    TexturePtr lost = Solid(4, 4, {255, 0, 0, 255});
    lost->SetRemake([]() -> std::vector<std::uint8_t> { throw IoError("the file is gone"); });
    lost->ReleasePixels();
    LogCapture log;
    EXPECT_TRUE(lost->Pixels().empty());
    EXPECT_TRUE(log.Contains("texture: cannot make its pixels again: the file is gone"));
    list.Reset(W, H);
    list.AddQuad(lost, {0, 0, 50, 50}, {0, 0, 4, 4}, {0, 255, 0, 255});
    Draw(list);
    EXPECT_TRUE(Near(At(25, 25), {0, 255, 0}));
}

TEST_F(RendererTest, DrawsGlyphsFromTheAtlas) {
    FontPtr font = Font::FromFile(std::string(VELUNORA_SOURCE_DIR) + "/resources/Fonts/Vazirmatn-Bold.ttf");
    TextSettings s;
    s.font = font.get();
    s.fontSize = 60;
    s.rect = {0, 0, W, H};
    s.alignment = TextAnchor::MiddleCenter;
    TextLayout layout = TextGenerator::Generate("\xe2\x96\x88I", s);  // a full block (if present) and an I
    DrawList list;
    list.Reset(W, H);
    list.AddText(layout, *font, 60, 1, 0, 0, {255, 255, 255, 255});
    Draw(list);
    // The stem of the I is solid white at its middle; far corners stay background.
    const PlacedGlyph& i = layout.glyphs.back();
    int stemX = int(i.x + i.advance / 2), stemY = int(i.baseline + 20);
    EXPECT_TRUE(Near(At(stemX, stemY), {255, 255, 255}, 10)) << stemX << "," << stemY;
    EXPECT_TRUE(Near(At(2, 2), {0, 0, 0}));
    EXPECT_TRUE(Near(At(stemX, int(i.baseline) - 4), {0, 0, 0}));  // nothing below the baseline
}

TEST_F(RendererTest, BatchesShareTextureSlotsUntilTheyRunOutOrTheClipChanges) {
    // Ten solid textures, each drawn as a column, alternating with untextured quads.
    std::vector<TexturePtr> textures;
    for (int i = 0; i < 10; ++i)
        textures.push_back(Solid(1, 1, {std::uint8_t(20 * i + 50), 0, std::uint8_t(i), 255}));
    DrawList list;
    list.Reset(W, H);
    for (int i = 0; i < 10; ++i) {
        list.AddQuad(textures[std::size_t(i)], {float(20 * i), 0, 20, 60}, {0, 0, 1, 1},
                     {255, 255, 255, 255});
        list.AddRect({float(20 * i), 60, 20, 10}, {0, 255, 0, 255});
    }
    Draw(list);
    EXPECT_EQ(list.Commands().size(), 20u);
    // Eight slots: seven textures and white fill the first batch, the rest go into a second one.
    EXPECT_EQ(R().LastUiDrawCalls(), 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Near(At(20 * i + 10, 30), {20 * i + 50, 0, i}, 1)) << i;
        EXPECT_TRUE(Near(At(20 * i + 10, 65), {0, 255, 0})) << i;
    }

    // A clip change always starts a new draw call.
    list.Reset(W, H);
    list.AddQuad(textures[0], {0, 0, 20, 20}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.PushClip({0, 0, 100, 100});
    list.AddQuad(textures[0], {20, 0, 20, 20}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.PopClip();
    list.AddQuad(textures[1], {40, 0, 20, 20}, {0, 0, 1, 1}, {255, 255, 255, 255});
    Draw(list);
    EXPECT_EQ(R().LastUiDrawCalls(), 3);
    EXPECT_TRUE(Near(At(50, 10), {70, 0, 1}, 1));
}

TEST_F(RendererTest, CameraViewportsClearTheirShare) {
    R().Clear(W, H, Color(0, 0, 0, 1));
    PixelRect px = R().BeginCamera({Rect(0, 0.5f, 1, 0.5f), Color(1, 0, 0, 1), true});
    EXPECT_EQ(px, (PixelRect{0, 60, 200, 60}));
    R().EndCamera();
    px = R().BeginCamera({Rect(0.25f, 0, 0.5f, 0.25f), Color(0, 1, 0, 1), true});
    EXPECT_EQ(px, (PixelRect{50, 0, 100, 30}));
    R().EndCamera();
    frame = R().ReadPixels();
    EXPECT_TRUE(Near(At(100, 100), {255, 0, 0}));
    EXPECT_TRUE(Near(At(100, 59), {0, 0, 0}));
    EXPECT_TRUE(Near(At(100, 10), {0, 255, 0}));
    EXPECT_TRUE(Near(At(40, 10), {0, 0, 0}));

    EXPECT_EQ(Renderer::ViewportPixels(Rect(-1, 0.2f, 3, 0.3f), 405, 900), (PixelRect{0, 180, 405, 270}));
}

TEST_F(RendererTest, ScreenshotWritesTheFrameAsPng) {
    DrawList list;
    list.Reset(W, H);
    list.AddRect({0, 0, 100, 120}, {255, 0, 0, 255});
    R().RenderFrame(W, H, Color(0, 0, 1, 1), &list);
    auto path =
        std::filesystem::temp_directory_path() / ("velunora-shot-" + std::to_string(getpid())) / "a.png";
    R().Screenshot(path);
    TexturePtr shot = DecodeImage(Files::ReadBytes(path));
    ASSERT_EQ(shot->Width(), W);
    ASSERT_EQ(shot->Height(), H);
    const std::vector<std::uint8_t>& png = shot->Pixels();
    // PNG rows run from the top: the left half is red, the right blue, all opaque.
    EXPECT_EQ(png[0], 255);
    EXPECT_EQ(png[2], 0);
    EXPECT_EQ(png[3], 255);
    std::size_t right = (std::size_t(10) * W + 150) * 4;
    EXPECT_EQ(png[right], 0);
    EXPECT_EQ(png[right + 2], 255);
    std::filesystem::remove_all(path.parent_path());

    EXPECT_THROW(R().Screenshot("/proc/no-such-dir/x.png"), IoError);
}

}  // namespace
}  // namespace engine
