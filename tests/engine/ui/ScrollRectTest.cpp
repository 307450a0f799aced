// A scroll list as the screens build it (scroll view, masked viewport, content stack sized by a fitter):
// content taller and shorter than the viewport, normalised position, wheel, drag, fling and clamping.

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

class ScrollRectTest : public UiFixture {
  protected:
    // A 200 × 400 list at (0, 100) of rows 50 high.
    ScrollRectTest() {
        scrollNode = Place(root, "Scroll", 0, 100, 200, 400);
        scroll = scrollNode->AddComponent<ScrollRect>();
        viewport = scrollNode->AddChild("Viewport");
        Stretch(viewport);
        viewport->AddComponent<RectMask>();
        viewport->AddComponent<Image>()->color = Color(0, 0, 0, 0.003f);
        content = viewport->AddChild("Content");
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 0});
        auto* stack = content->AddComponent<VerticalLayoutGroup>();
        stack->SetChildForceExpandHeight(false);
        content->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
        scroll->SetContent(content);
        scroll->SetViewport(viewport);
        scroll->horizontal = false;
        scroll->scrollSensitivity = 30;
        scroll->inertia = false;
    }

    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            RectTransform* row = content->AddChild("Row" + std::to_string(content->childCount()));
            row->AddComponent<LayoutElement>()->SetPreferredHeight(50);
            row->AddComponent<Image>();
            row->AddComponent<Button>()->onClick.AddListener([this, row] { tapped = row->name; });
        }
        Frame();
    }
    // How far the content is scrolled down from its top position.
    float Offset() const { return content->anchoredPosition().y; }
    void Drag(Vector2 from, float dy) {
        ui.Events().PointerDown(0, from);
        ui.Events().PointerMove(0, from + Vector2{0, dy > 0 ? 12.0f : -12.0f});  // the drag begins here
        ui.Events().PointerMove(0, from + Vector2{0, (dy > 0 ? 12.0f : -12.0f) + dy});
        ui.Events().PointerUp(0, from + Vector2{0, (dy > 0 ? 12.0f : -12.0f) + dy});
    }

    RectTransform *scrollNode, *viewport, *content;
    ScrollRect* scroll;
    std::string tapped;
};

TEST_F(ScrollRectTest, ContentTallerThanTheViewportScrollsBetweenItsEnds) {
    AddRows(20);
    EXPECT_FLOAT_EQ(content->rect().height, 1000);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
    struct Case {
        float normalized, offset;
    } cases[] = {{0, 600}, {0.5f, 300}, {1, 0}, {-1, 600}, {2, 0}};
    for (const Case& c : cases) {
        scroll->SetVerticalNormalizedPosition(c.normalized);
        EXPECT_NEAR(Offset(), c.offset, 1e-3) << c.normalized;
    }
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(content->WorldRect().y, viewport->WorldRect().y, 1e-3);
}

TEST_F(ScrollRectTest, TheWheelMovesBySensitivityAndStopsAtTheEnds) {
    AddRows(20);
    ui.Events().Scroll({100, 300}, {0, -1});  // towards the user: further down the list
    EXPECT_FLOAT_EQ(Offset(), 30);
    ui.Events().Scroll({100, 300}, {0, 2});
    EXPECT_FLOAT_EQ(Offset(), 0);
    for (int i = 0; i < 30; ++i)
        ui.Events().Scroll({100, 300}, {0, -1});
    EXPECT_FLOAT_EQ(Offset(), 600);
    // A sideways wheel scrolls a vertical-only list too.
    ui.Events().Scroll({100, 300}, {-3, 0});
    EXPECT_FLOAT_EQ(Offset(), 510);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0);
}

TEST_F(ScrollRectTest, DraggingMovesTheContentWithThePointerWithoutTappingRows) {
    AddRows(20);
    Drag({100, 300}, 120);
    EXPECT_FLOAT_EQ(Offset(), 120);
    EXPECT_EQ(tapped, "");
    Drag({100, 300}, 2000);
    EXPECT_FLOAT_EQ(Offset(), 600);
    Drag({100, 300}, -50);
    EXPECT_FLOAT_EQ(Offset(), 550);

    // A short tap still reaches the row under the pointer: the list starts 550 above the viewport top.
    ui.Events().PointerDown(0, {100, 490});
    ui.Events().PointerUp(0, {100, 490});
    EXPECT_EQ(tapped, "Row11");
}

TEST_F(ScrollRectTest, ShortContentStaysAtTheTopAndDoesNotMove) {
    AddRows(3);
    ui.Events().Scroll({100, 300}, {0, -1});
    Drag({100, 300}, 100);
    Frame();
    EXPECT_FLOAT_EQ(Offset(), 0);
    EXPECT_FLOAT_EQ(content->WorldRect().yMax(), viewport->WorldRect().yMax());
}

TEST_F(ScrollRectTest, ASpacerKeepsAShortListAtTheBottom) {
    // The transcript: a flexible spacer first and the content held at least as tall as the viewport.
    RectTransform* spacer = content->AddChild("Spacer");
    spacer->AddComponent<LayoutElement>()->SetFlexibleHeight(1);
    content->AddComponent<LayoutElement>()->SetMinHeight(400);
    AddRows(2);
    EXPECT_FLOAT_EQ(content->rect().height, 400);
    EXPECT_FLOAT_EQ(Relative(content->GetChild(1), viewport).y, 300);
    EXPECT_FLOAT_EQ(Relative(content->GetChild(2), viewport).y, 350);
    AddRows(10);
    EXPECT_FLOAT_EQ(content->rect().height, 600);
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(Relative(content->GetChild(12), viewport).y, 350);
}

TEST_F(ScrollRectTest, ShrinkingContentIsPulledBackInsideTheViewport) {
    AddRows(20);
    scroll->SetVerticalNormalizedPosition(0);
    for (int i = 0; i < 14; ++i)
        content->GetChild(i)->Destroy();
    Frame();  // frees, lays out (300 high), then clamps
    EXPECT_FLOAT_EQ(content->rect().height, 300);
    EXPECT_FLOAT_EQ(Offset(), 0);
}

TEST_F(ScrollRectTest, AFlingGoesOnAfterReleaseAndSlowsDown) {
    AddRows(40);
    scroll->inertia = true;
    ui.Events().PointerDown(0, {100, 200});
    float y = 200;
    for (int i = 0; i < 6; ++i) {
        y += 20;
        ui.Events().PointerMove(0, {100, y});
        Frame(0.01f);
    }
    ui.Events().PointerUp(0, {100, y});
    float released = Offset();
    EXPECT_GT(scroll->velocity().y, 0);
    Frame(0.1f);
    float afterOne = Offset();
    EXPECT_GT(afterOne, released);
    Frame(0.1f);
    EXPECT_LT(Offset() - afterOne, afterOne - released);  // slower each frame
    for (int i = 0; i < 200; ++i)
        Frame(0.1f);
    EXPECT_FLOAT_EQ(scroll->velocity().y, 0);
    EXPECT_LE(Offset(), 1600);

    // A new press stops the fling at once.
    scroll->SetVerticalNormalizedPosition(1);
    scroll->inertia = true;
    ui.Events().PointerDown(0, {100, 200});
    EXPECT_FLOAT_EQ(scroll->velocity().y, 0);
}

}  // namespace
}  // namespace engine::test
