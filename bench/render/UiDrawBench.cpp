// One frame's UI drawing for a tree of about 2,000 nodes (stacks, sliced images, labels), all on screen,
// on the offscreen host (Mesa llvmpipe): the draw-list build, the GPU submit with a wait for the GPU to
// finish, and both together. Figures in microseconds per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/host/HostOptions.h"
#include "engine/host/SdlHost.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayoutGroup.h"

// AddressSanitizer's runtime looks this function up by its unmangled name at startup, hence extern
// "C". The option turns off the leak check at exit; in a build without the sanitizer nothing calls
// it.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

using namespace engine;

// White rounded-corner sprite, sliced, like the app's generated ones.
SpritePtr Rounded() {
    auto texture = std::make_shared<Texture>(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Distance of the pixel's centre beyond the inner 16 × 16 square, zero inside it: x =
            // 0 gives |0.5 - 16| - 8 = 7.5, x = 16 gives 0.
            float qx = std::max(std::abs(float(x) + 0.5f - 16) - 8, 0.0f);
            float qy = std::max(std::abs(float(y) + 0.5f - 16) - 8, 0.0f);
            // Coverage falls from 1 to 0 between distances 7.5 and 8.5, a soft edge one pixel
            // wide. The middle of a side, at 7.5, stays opaque; the corner pixel, at about 10.6,
            // is clear.
            float c = std::clamp(8.5f - std::sqrt(qx * qx + qy * qy), 0.0f, 1.0f);
            std::size_t i = (std::size_t(y) * 32 + x) * 4;
            texture->MutablePixels()[i] = texture->MutablePixels()[i + 1] = texture->MutablePixels()[i + 2] =
                255;
            texture->MutablePixels()[i + 3] = std::uint8_t(c * 255);
        }
    }
    SpritePtr sprite = Sprite::Whole(texture, 400);
    // The borders equal the corner radius, so slicing keeps the arcs in the corner pieces and
    // leaves the 16 pixels between them to stretch.
    sprite->borderLeft = sprite->borderBottom = sprite->borderRight = sprite->borderTop = 8;
    return sprite;
}

// The scene the benchmarks share: the constructor opens the host, builds the tree once and leaves
// a filled draw list. The list is declared after the host, so it is destroyed before it.
struct Fixture {
    SdlHost host{HostOptions::Parse({"--offscreen"})};
    DrawList list;
    int nodes = 0;

    Fixture() {
        host.Open();
        UiSystem& ui = host.Ui();
        ui.SetScreenSize(host.ScreenWidth(), host.ScreenHeight());
        FontPtr font = Font::Load("Fonts/Vazirmatn-Regular");
        SpritePtr sprite = Rounded();
        RectTransform& root = ui.CreateCanvas("Canvas")->rectTransform();
        RectTransform* grid = root.AddChild("Grid");
        grid->SetAnchors({0, 0}, {1, 1});
        grid->SetOffsetMin({0, 0});
        grid->SetOffsetMax({0, 0});
        grid->AddComponent<HorizontalLayoutGroup>()->SetSpacing(2);
        // The canvas and the grid.
        nodes = 2;
        auto image = [&](RectTransform& node, Color c) {
            auto* i = node.AddComponent<Image>();
            i->SetSprite(sprite);
            i->SetType(ImageType::Sliced);
            i->color = c;
        };
        // Counts the node it creates, whereas image only adds a component to a node that its
        // caller counts.
        auto label = [&](RectTransform& parent, const char* text) {
            auto* t = parent.AddChild("Label")->AddComponent<Text>();
            t->SetFont(font);
            t->SetFontSize(7);
            t->SetText(text);
            ++nodes;
        };
        // 6 columns × 18 cards × (card, title, 4 rows × (row, icon, 2 labels)) ≈ 2,000 nodes.
        for (int column = 0; column < 6; ++column) {
            RectTransform* col = grid->AddChild("Column" + std::to_string(column));
            col->AddComponent<VerticalLayoutGroup>()->SetSpacing(1);
            ++nodes;
            for (int c = 0; c < 18; ++c) {
                RectTransform* card = col->AddChild("Card" + std::to_string(c));
                image(*card, Color(0.1f, 0.12f, 0.2f, 1));
                card->AddComponent<VerticalLayoutGroup>();
                ++nodes;
                label(*card, "Card title");
                for (int r = 0; r < 4; ++r) {
                    RectTransform* row = card->AddChild("Row" + std::to_string(r));
                    image(*row, Color(0.2f, 0.25f, 0.4f, 1));
                    row->AddComponent<HorizontalLayoutGroup>();
                    RectTransform* icon = row->AddChild("Icon");
                    image(*icon, Color(1, 0.7f, 0.3f, 1));
                    label(*row, "word");
                    label(*row, "\xef\xbb\xa1\xef\xbb\xbc");
                    // The row and its icon; the labels have counted themselves. A card thus makes
                    // 2 + 4 × 4 = 18 nodes, and the tree 2 + 6 + 6 × 18 × 18 = 1,952.
                    nodes += 2;
                }
            }
        }
        // Layout must come first, so that the list is built from final positions. Filling the list
        // here lets BM_SubmitAndFinish run by itself, without BM_BuildDrawList before it.
        ui.ForceLayout();
        ui.BuildDrawList(list);
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the setup stays
// out of the figures.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Called after the timed loop. Pass drawn only if the benchmark submitted the list; otherwise the
// renderer's draw call count would not belong to it.
void Count(benchmark::State& state, Fixture& f, bool drawn) {
    state.counters["nodes"] = f.nodes;
    state.counters["quads"] = double(f.list.Vertices().size() / 4);
    state.counters["commands"] = double(f.list.Commands().size());
    // Pixels covered by all quads over the screen's pixels: how often each pixel is drawn on average.
    double area = 0;
    const auto& v = f.list.Vertices();
    // Vertices i and i + 2 are opposite corners, so their differences are the quad's width and
    // height: from (10, 20) to (110, 70) adds 100 × 50 = 5,000 pixels.
    for (std::size_t i = 0; i + 3 < v.size(); i += 4)
        area += double(v[i + 2].x - v[i].x) * (v[i + 2].y - v[i].y);
    state.counters["overdraw"] = area / (double(f.host.ScreenWidth()) * f.host.ScreenHeight());
    if (drawn) state.counters["draw_calls"] = f.host.GetRenderer().LastUiDrawCalls();
}

// The floor: clearing the frame and waiting for the GPU, nothing drawn.
void BM_ClearAndFinish(benchmark::State& state) {
    Fixture& f = Shared();
    Renderer& r = f.host.GetRenderer();
    for (auto _ : state) {
        r.RenderFrame(f.host.ScreenWidth(), f.host.ScreenHeight(), Color::Black(), nullptr);
        r.Finish();
    }
}

// Rebuilds the list from a tree that is already laid out and doesn't change, without touching the
// renderer.
void BM_BuildDrawList(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        f.host.Ui().BuildDrawList(f.list);
        benchmark::DoNotOptimize(f.list.Vertices().data());
    }
    Count(state, f, false);
}

void BM_SubmitAndFinish(benchmark::State& state) {
    Fixture& f = Shared();
    Renderer& r = f.host.GetRenderer();
    r.RenderFrame(f.host.ScreenWidth(), f.host.ScreenHeight(), Color::Black(), &f.list);  // uploads once
    r.Finish();
    for (auto _ : state) {
        r.RenderFrame(f.host.ScreenWidth(), f.host.ScreenHeight(), Color::Black(), &f.list);
        // GL calls may return before the drawing is done; without this wait the loop would time
        // little more than the queueing of commands.
        r.Finish();
    }
    Count(state, f, true);
}

// The list is rebuilt before each submit, so whatever the renderer does to take in a new list is
// timed here as well.
void BM_BuildSubmitAndFinish(benchmark::State& state) {
    Fixture& f = Shared();
    Renderer& r = f.host.GetRenderer();
    for (auto _ : state) {
        f.host.Ui().BuildDrawList(f.list);
        r.RenderFrame(f.host.ScreenWidth(), f.host.ScreenHeight(), Color::Black(), &f.list);
        r.Finish();
    }
    Count(state, f, true);
}

BENCHMARK(BM_ClearAndFinish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitAndFinish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSubmitAndFinish)->Unit(benchmark::kMicrosecond);

}  // namespace

// The generated main accepts the library's flags, such as a filter by name, so no benchmark may
// rely on another having run.
BENCHMARK_MAIN();
