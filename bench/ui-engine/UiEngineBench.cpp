// The UI engine on a 2,000-node tree of stacks, sliced images and labels (ten columns of 40 cards, each a
// sliced box with an icon-and-title row and a body label, all on screen): one full layout pass, one
// frame's draw-list build, and an idle frame, which must report zero layout work. Build with the release
// preset; sanitizers distort the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/render/DrawList.h"
#include "engine/text/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayoutGroup.h"

using namespace engine;

namespace {

struct Scene {
    UiSystem ui;
    RectTransform* grid = nullptr;
    int nodes = 0;
};

FontPtr LoadFont() {
    std::filesystem::path path =
        std::filesystem::path(VELUNORA_SOURCE_DIR) / "resources/Fonts/Vazirmatn-Regular.ttf";
    if (std::filesystem::exists(path)) return Font::FromFile(path);
    return Font::BuiltinDefault();
}

int Count(const RectTransform& node) {
    int n = 1;
    for (int i = 0; i < node.childCount(); ++i)
        n += Count(*node.GetChild(i));
    return n;
}

Scene& Tree() {
    static Scene* scene = [] {
        auto* s = new Scene;
        s->ui.SetScreenSize(1080, 2400);
        FontPtr font = LoadFont();
        if (!font) {
            std::fprintf(stderr, "no font found: texts would draw nothing\n");
            std::exit(1);
        }
        auto texture = std::make_shared<Texture>(32, 32);
        auto sprite = Sprite::Whole(texture, 100);
        sprite->borderLeft = sprite->borderRight = sprite->borderTop = sprite->borderBottom = 8;

        RectTransform* canvas = &s->ui.CreateCanvas("Canvas")->rectTransform();
        s->grid = canvas->AddChild("Grid");
        s->grid->SetAnchors({0, 0}, {1, 1});
        s->grid->SetSizeDelta({0, 0});
        auto* columns = s->grid->AddComponent<HorizontalLayoutGroup>();
        columns->SetSpacing(2);
        for (int c = 0; c < 10; ++c) {
            RectTransform* column = s->grid->AddChild("Column");
            auto* stack = column->AddComponent<VerticalLayoutGroup>();
            stack->SetSpacing(1);
            for (int r = 0; r < 40; ++r) {
                RectTransform* card = column->AddChild("Card");
                auto* box = card->AddComponent<Image>();
                box->SetSprite(sprite);
                box->SetType(ImageType::Sliced);
                box->SetPixelsPerUnitMultiplier(4);
                auto* cardStack = card->AddComponent<VerticalLayoutGroup>();
                cardStack->SetPadding({2, 2, 1, 1});
                cardStack->SetChildForceExpandHeight(false);

                RectTransform* row = card->AddChild("Row");
                auto* rowStack = row->AddComponent<HorizontalLayoutGroup>();
                rowStack->SetSpacing(1);
                rowStack->SetChildForceExpandWidth(false);
                rowStack->SetReverseArrangement(true);
                RectTransform* icon = row->AddChild("Icon");
                icon->AddComponent<Image>()->SetSprite(Sprite::Whole(texture));
                auto* iconSize = icon->AddComponent<LayoutElement>();
                iconSize->SetPreferredWidth(5);
                iconSize->SetPreferredHeight(5);
                auto* title = row->AddChild("Title")->AddComponent<Text>();
                title->SetFont(font);
                title->SetFontSize(5);
                title->SetText("Card " + std::to_string(c * 40 + r));

                auto* body = card->AddChild("Body")->AddComponent<Text>();
                body->SetFont(font);
                body->SetFontSize(4);
                body->SetText("word list review");
            }
        }
        s->ui.Update(0);
        s->nodes = Count(*canvas);
        return s;
    }();
    return *scene;
}

// Every node of the tree laid out: the root marked, all sizes computed and all rects placed. The width
// alternates by one unit, so every label's wrapped height is measured again.
void BM_FullLayout(benchmark::State& state) {
    Scene& s = Tree();
    float inset = 0;
    for (auto _ : state) {
        inset = inset == 0 ? 1 : 0;
        s.grid->SetSizeDelta({-inset, 0});
        s.ui.ForceLayout();
    }
    const LayoutStats& stats = s.ui.lastLayoutStats();
    state.counters["nodes"] = s.nodes;
    state.counters["layout_roots"] = stats.roots;
    state.counters["calculations"] = stats.calculations;
    state.counters["placements"] = stats.placements;
}
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMicrosecond);

// The same pass with nothing changed but the mark: measurements come from the labels' caches.
void BM_FullLayoutCached(benchmark::State& state) {
    Scene& s = Tree();
    for (auto _ : state)
        s.ui.ForceLayout(*s.grid);
    state.counters["nodes"] = s.nodes;
    state.counters["calculations"] = s.ui.lastLayoutStats().calculations;
}
BENCHMARK(BM_FullLayoutCached)->Unit(benchmark::kMicrosecond);

// One frame's draw list: every image, nine-slice and glyph quad of the tree.
void BM_DrawListBuild(benchmark::State& state) {
    Scene& s = Tree();
    DrawList list;
    for (auto _ : state) {
        s.ui.BuildDrawList(list);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
    state.counters["nodes"] = s.nodes;
    state.counters["quads"] = double(list.Vertices().size() / 4);
    state.counters["commands"] = double(list.Commands().size());
}
BENCHMARK(BM_DrawListBuild)->Unit(benchmark::kMicrosecond);

// A frame in which nothing changed: the layout counters stay at zero.
void BM_IdleFrame(benchmark::State& state) {
    Scene& s = Tree();
    s.ui.Update(0);
    int worked = 0;
    for (auto _ : state) {
        s.ui.Update(1.0f / 60);
        const LayoutStats& stats = s.ui.lastLayoutStats();
        worked += stats.roots + stats.calculations + stats.placements;
    }
    state.counters["nodes"] = s.nodes;
    state.counters["layout_work"] = worked;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
