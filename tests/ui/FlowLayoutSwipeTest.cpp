// The flow layout's rows, reported sizes and tolerance, and the swipe area's thresholds.
#include <gtest/gtest.h>

#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutUtility.h"
#include "tests/ui/UiTestFixture.h"
#include "ui/FlowLayout.h"
#include "ui/SwipeArea.h"
#include "ui/UiKit.h"

using namespace tutor;
using engine::Vector2;

namespace {

// Builds flow groups under the fixture's root. Make points group at the newest one, so a test can
// call it repeatedly and then read the children of the latest layout.
class FlowLayoutTest : public UiTestFixture {
  protected:
    // A flow group of the given width holding children of the given preferred sizes.
    FlowLayout* Make(float width, std::vector<Vector2> sizes, float hSpacing = 4, float vSpacing = 0,
                     engine::RectOffset pad = {}) {
        group = UiKit::Obj("Flow", root);
        group->SetSizeDelta({width, 10});
        auto* flow = group->AddComponent<FlowLayout>();
        flow->SetHSpacing(hSpacing);
        flow->SetVSpacing(vSpacing);
        flow->SetPadding(pad);
        // The height goes in before the width here, the reverse of the order in Vector2.
        for (Vector2 s : sizes)
            UiKit::Size(UiKit::Obj("Word", group), s.y, -1, s.x);
        // Layout runs before Make returns, so positions and sizes can be checked straight away.
        ui.ForceLayout(*group);
        return flow;
    }

    engine::RectTransform* group = nullptr;
};

}  // namespace

TEST_F(FlowLayoutTest, EmptyGroupReportsOnlyItsPadding) {
    // The padding is left 3, right 5, top 7 and bottom 11: 3 + 5 gives the width of 8, and 7 + 11
    // the height of 18.
    FlowLayout* flow = Make(100, {}, 4, 0, {3, 5, 7, 11});
    EXPECT_FLOAT_EQ(flow->preferredHeight(), 18);
    EXPECT_FLOAT_EQ(flow->minHeight(), 18);
    EXPECT_FLOAT_EQ(flow->preferredWidth(), 8);
    EXPECT_FLOAT_EQ(flow->minWidth(), 8);
    EXPECT_LT(flow->flexibleWidth(), 0);
}

TEST_F(FlowLayoutTest, WrapsToANewRowWhenTheNextChildDoesNotFit) {
    // Two children take 50 + 2 + 50 = 102 of the 120 units; a third would need 154, so it wraps.
    // The second row starts at 30, the height of the tallest child in the first.
    FlowLayout* flow = Make(120, {{50, 20}, {50, 30}, {50, 20}}, 2, 0);
    const Vector2 expected[] = {{0, 0}, {52, 0}, {0, 30}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TopLeft(*group->GetChild(i)), expected[i]) << i;
        EXPECT_FLOAT_EQ(group->GetChild(i)->rect().width, 50);  // never stretched
    }
    EXPECT_FLOAT_EQ(flow->preferredHeight(), 50);  // rows of 30 and 20
    // 3 * (50 + 2) = 156, the width with all children in one row.
    EXPECT_FLOAT_EQ(flow->preferredWidth(), 156);  // one spacing after the last child too
    EXPECT_FLOAT_EQ(flow->minWidth(), 50);
}

// Two children of 50 with a spacing of 2 need 102 units inside the padding. A width of 101.5 is
// 0.5 short and still fits, while 101.4 wraps, putting the second child at 20 + 5 = 25. With side
// padding of 10, a width of 110 leaves 100 and wraps: the child lands at y = 2 + 20 = 22 and the
// height is 2 + 20 + 20 + 3 = 45. A width of 112 leaves exactly 102, so the child stays in the row
// at x = 5 + 50 + 2 = 57.
TEST_F(FlowLayoutTest, PaddingSpacingAndTolerance) {
    struct Case {
        const char* name;
        float width;
        engine::RectOffset pad;
        float vSpacing;
        Vector2 secondAt;
        float height;
    } cases[] = {
        {"fits exactly", 102, {}, 0, {52, 0}, 20},
        {"within half a unit", 101.5f, {}, 0, {52, 0}, 20},
        {"beyond half a unit", 101.4f, {}, 5, {0, 25}, 45},
        {"padding narrows the row", 110, {5, 5, 2, 3}, 0, {5, 22}, 45},
        {"padding offsets the first row", 112, {5, 5, 2, 3}, 0, {57, 2}, 25},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FlowLayout* flow = Make(k.width, {{50, 20}, {50, 20}}, 2, k.vSpacing, k.pad);
        EXPECT_EQ(TopLeft(*group->GetChild(1)), k.secondAt);
        EXPECT_FLOAT_EQ(flow->preferredHeight(), k.height);
    }
}

TEST_F(FlowLayoutTest, ChildWiderThanTheRowGetsItsOwnRow) {
    // The wide child keeps its 150 units and overflows the row of 100. The last child would fit a
    // row by itself, but not after the wide one, so it starts a third row at 20.
    Make(100, {{30, 10}, {150, 10}, {30, 10}}, 4, 0);
    EXPECT_EQ(TopLeft(*group->GetChild(0)), (Vector2{0, 0}));
    EXPECT_EQ(TopLeft(*group->GetChild(1)), (Vector2{0, 10}));
    EXPECT_FLOAT_EQ(group->GetChild(1)->rect().width, 150);
    EXPECT_EQ(TopLeft(*group->GetChild(2)), (Vector2{0, 20}));
}

// The cases pin two distance limits: 60 px on a 300 px screen, and 162 px on a 1080 px one, which
// is 15% of its width. They also pin the slope: 100 across with 80 down is refused, while 120
// across with 80 down counts. A step of +1 means a leftward drag, -1 a rightward one.
TEST(SwipeArea, Thresholds) {
    struct Case {
        const char* name;
        Vector2 from, to;
        float screenWidth;
        int step;
    } cases[] = {
        {"50 px on a narrow screen is no swipe", {200, 100}, {150, 100}, 300, 0},
        {"60 px on a narrow screen is", {200, 100}, {140, 100}, 300, +1},
        {"161 px on a 1080 px screen is not", {500, 100}, {339, 100}, 1080, 0},
        {"162 px on a 1080 px screen is", {500, 100}, {338, 100}, 1080, +1},
        {"too diagonal", {100, 100}, {200, 180}, 300, 0},
        {"diagonal but horizontal enough", {100, 100}, {220, 180}, 300, -1},
        {"leftwards is next", {300, 50}, {100, 60}, 300, +1},
        {"rightwards is previous", {100, 50}, {300, 40}, 300, -1},
        {"vertical", {100, 100}, {100, 400}, 300, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SwipeArea::Step(k.from, k.to, k.screenWidth), k.step) << k.name;
}

TEST_F(FlowLayoutTest, SwipeAreaReportsThroughItsCallbackWithTheScreenWidth) {
    ui.SetScreenSize(1080, 2400);
    auto* swipe = UiKit::Obj("Cards", root)->AddComponent<SwipeArea>();
    std::vector<int> steps;
    engine::PointerEventData drag;
    auto run = [&](Vector2 from, Vector2 to) {
        drag.position = from;
        swipe->OnBeginDrag(drag);
        drag.position = {(from.x + to.x) / 2, to.y};
        swipe->OnDrag(drag);
        drag.position = to;
        swipe->OnEndDrag(drag);
    };
    run({600, 500}, {500, 500});  // 100 px: below 162 on this screen
    EXPECT_TRUE(steps.empty());
    swipe->OnSwipe = [&](int step) { steps.push_back(step); };
    // 200 px to the left gives +1, then 300 px to the right with a slight drop of 20 gives -1.
    run({600, 500}, {400, 500});
    run({400, 500}, {700, 520});
    EXPECT_EQ(steps, (std::vector<int>{+1, -1}));
}
