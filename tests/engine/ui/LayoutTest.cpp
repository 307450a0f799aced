// Layout groups, layout elements and content-size fitters: the two-pass size rules (bottom-up needs,
// top-down placement, horizontal before vertical), every stack flag, alignment, and dirty tracking.

#include <gtest/gtest.h>

#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutUtility.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

struct Sizes {
    float minW, prefW, flexW, minH, prefH, flexH;
    Vector2 own;  // sizeDelta, used when the group does not control the size
};

LayoutElement* Element(RectTransform* node, const Sizes& s) {
    auto* e = node->AddComponent<LayoutElement>();
    e->SetMinWidth(s.minW);
    e->SetPreferredWidth(s.prefW);
    e->SetFlexibleWidth(s.flexW);
    e->SetMinHeight(s.minH);
    e->SetPreferredHeight(s.prefH);
    e->SetFlexibleHeight(s.flexH);
    node->SetSizeDelta(s.own);
    return e;
}

class LayoutTest : public UiFixture {
  protected:
    // A 100 × 300 vertical stack (padding left 4, right 6, top 5, bottom 5; spacing 10) of three children.
    VerticalLayoutGroup* ThreeRowStack(TextAnchor alignment) {
        group = Place(root, "Stack", 10, 10, 100, 300);
        auto* stack = group->AddComponent<VerticalLayoutGroup>();
        stack->SetPadding({4, 6, 5, 5});
        stack->SetSpacing(10);
        stack->SetChildAlignment(alignment);
        const Sizes sizes[] = {{10, 30, 0, 20, 40, 0, {50, 25}},
                               {20, 50, 1, 30, 60, 1, {60, 35}},
                               {0, 80, 0, 10, 20, 2, {70, 45}}};
        for (int i = 0; i < 3; ++i)
            rows[i] = group->AddChild("Row" + std::to_string(i)), Element(rows[i], sizes[i]);
        return stack;
    }

    RectTransform* group = nullptr;
    RectTransform* rows[3] = {};
};

// Along the stack: y and height of the three rows for each control / expand pair.
struct AlongCase {
    bool control, expand;
    float y[3], h[3];
};
// Across the stack: x and width of the three rows.
struct AcrossCase {
    bool control, expand;
    float x[3], w[3];
};

// Alignment lower-centre: vertical alignment 1 (bottom), horizontal 0.5 (centre).
constexpr AlongCase Along[] = {
    // Extra room (150 above the preferred total) goes to flexible rows 1 : 2.
    {true, false, {5, 55, 175}, {40, 110, 120}},
    // Force expand makes every row flexible (1, 1, 2): 37.5 per unit.
    {true, true, {5, 92.5f, 200}, {77.5f, 97.5f, 95}},
    // Own heights, nothing flexible: the block sits at the bottom.
    {false, false, {170, 205, 250}, {25, 35, 45}},
    // Own heights in cells widened by force expand, each at the bottom of its cell.
    {false, true, {60, 150, 250}, {25, 35, 45}},
};
constexpr AcrossCase Across[] = {
    // Inner width 90: preferred width unless flexible, centred.
    {true, false, {34, 4, 9}, {30, 90, 80}},
    {true, true, {4, 4, 4}, {90, 90, 90}},
    {false, false, {24, 19, 14}, {50, 60, 70}},
    {false, true, {24, 19, 14}, {50, 60, 70}},
};

TEST_F(LayoutTest, VerticalStackEveryControlAndExpandCombination) {
    for (const AlongCase& along : Along) {
        for (const AcrossCase& across : Across) {
            SCOPED_TRACE(::testing::Message()
                         << "controlW " << across.control << " expandW " << across.expand << " controlH "
                         << along.control << " expandH " << along.expand);
            if (group) group->Destroy();
            Frame();
            auto* stack = ThreeRowStack(TextAnchor::LowerCenter);
            stack->SetChildControlWidth(across.control);
            stack->SetChildForceExpandWidth(across.expand);
            stack->SetChildControlHeight(along.control);
            stack->SetChildForceExpandHeight(along.expand);
            Frame();
            for (int i = 0; i < 3; ++i) {
                Placed expected{across.x[i], along.y[i], across.w[i], along.h[i]};
                EXPECT_EQ(Relative(rows[i], group), expected) << "row " << i;
            }
        }
    }
}

TEST_F(LayoutTest, HorizontalStackMirrorsTheVerticalRules) {
    // The same children turned sideways: widths from the height values, placed left to right.
    group = Place(root, "Row", 0, 0, 300, 100);
    auto* stack = group->AddComponent<HorizontalLayoutGroup>();
    stack->SetPadding({5, 5, 4, 6});
    stack->SetSpacing(10);
    stack->SetChildAlignment(TextAnchor::MiddleRight);
    stack->SetChildForceExpandWidth(false);
    stack->SetChildForceExpandHeight(false);
    const Sizes sizes[] = {
        {20, 40, 0, 10, 30, 0, {25, 50}}, {30, 60, 1, 20, 50, 1, {35, 60}}, {10, 20, 2, 0, 80, 0, {45, 70}}};
    for (int i = 0; i < 3; ++i)
        rows[i] = group->AddChild("Cell"), Element(rows[i], sizes[i]);
    Frame();
    EXPECT_EQ(Relative(rows[0], group), (Placed{5, 34, 40, 30}));
    EXPECT_EQ(Relative(rows[1], group), (Placed{55, 4, 110, 90}));
    EXPECT_EQ(Relative(rows[2], group), (Placed{175, 9, 120, 80}));
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*group), 150);
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinWidth(*group), 90);
    EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleWidth(*group), 3);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*group), 90);
}

TEST_F(LayoutTest, RoomBetweenMinAndPreferredIsSharedInProportion) {
    struct Case {
        float height;
        float h[3];
    } cases[] = {
        {150, {40, 60, 20}},            // exactly the preferred total
        {120, {30, 45, 15}},            // halfway between min (90) and preferred (150)
        {90, {20, 30, 10}},             // exactly the min total
        {50, {20, 30, 10}},             // below min: min sizes, overflowing
        {160, {40, 63.333f, 26.667f}},  // 10 above preferred, to the flexible rows 1 : 2
    };
    auto* stack = ThreeRowStack(TextAnchor::UpperLeft);
    stack->SetChildForceExpandHeight(false);
    for (const Case& c : cases) {
        group->SetSizeDelta({100, c.height});
        Frame();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rows[i]->rect().height, c.h[i], 1e-3) << "height " << c.height << " row " << i;
        EXPECT_NEAR(Relative(rows[1], group).y, 5 + c.h[0] + 10, 1e-3);
    }
}

TEST_F(LayoutTest, FlexibleWidthsShareTheRoomByWeight) {
    group = Place(root, "Row", 0, 0, 300, 40);
    auto* stack = group->AddComponent<HorizontalLayoutGroup>();
    stack->SetChildForceExpandWidth(false);
    float weights[] = {1, 2, 3};
    for (float w : weights) {
        auto* e = group->AddChild("Cell")->AddComponent<LayoutElement>();
        e->SetFlexibleWidth(w);
    }
    Frame();
    EXPECT_FLOAT_EQ(group->GetChild(0)->rect().width, 50);
    EXPECT_FLOAT_EQ(group->GetChild(1)->rect().width, 100);
    EXPECT_FLOAT_EQ(group->GetChild(2)->rect().width, 150);
    EXPECT_FLOAT_EQ(Relative(group->GetChild(2), group).x, 150);
}

TEST_F(LayoutTest, ChildAlignmentPlacesTheBlockInTheLeftOverRoom) {
    // Two fixed 20 × 10 children (no control, no expand) stacked in a 100 × 100 group: the block is
    // 20 × 30 with spacing 10.
    struct Case {
        TextAnchor anchor;
        float x, y;
    } cases[] = {
        {TextAnchor::UpperLeft, 0, 0},      {TextAnchor::UpperCenter, 40, 0},
        {TextAnchor::UpperRight, 80, 0},    {TextAnchor::MiddleLeft, 0, 35},
        {TextAnchor::MiddleCenter, 40, 35}, {TextAnchor::MiddleRight, 80, 35},
        {TextAnchor::LowerLeft, 0, 70},     {TextAnchor::LowerCenter, 40, 70},
        {TextAnchor::LowerRight, 80, 70},
    };
    group = Place(root, "Stack", 0, 0, 100, 100);
    auto* stack = group->AddComponent<VerticalLayoutGroup>();
    stack->SetSpacing(10);
    stack->SetChildControlWidth(false);
    stack->SetChildControlHeight(false);
    stack->SetChildForceExpandWidth(false);
    stack->SetChildForceExpandHeight(false);
    for (int i = 0; i < 2; ++i)
        group->AddChild("Box")->SetSizeDelta({20, 10});
    for (const Case& c : cases) {
        stack->SetChildAlignment(c.anchor);
        Frame();
        EXPECT_EQ(Relative(group->GetChild(0), group), (Placed{c.x, c.y, 20, 10})) << int(c.anchor);
        EXPECT_EQ(Relative(group->GetChild(1), group), (Placed{c.x, c.y + 20, 20, 10})) << int(c.anchor);
    }
}

TEST_F(LayoutTest, ReverseArrangementPlacesTheFirstChildLast) {
    group = Place(root, "Row", 0, 0, 200, 30);
    auto* stack = group->AddComponent<HorizontalLayoutGroup>();
    stack->SetSpacing(5);
    stack->SetChildForceExpandWidth(false);
    stack->SetChildAlignment(TextAnchor::MiddleRight);
    stack->SetReverseArrangement(true);
    for (float w : {10.0f, 20.0f, 30.0f})
        group->AddChild("Cell")->AddComponent<LayoutElement>()->SetPreferredWidth(w);
    Frame();
    // Right-aligned and reversed: the first child sits at the right edge, like Persian reading order.
    EXPECT_FLOAT_EQ(Relative(group->GetChild(0), group).x, 190);
    EXPECT_FLOAT_EQ(Relative(group->GetChild(1), group).x, 165);
    EXPECT_FLOAT_EQ(Relative(group->GetChild(2), group).x, 130);

    auto* column = Place(root, "Column", 0, 100, 50, 100)->AddComponent<VerticalLayoutGroup>();
    column->SetReverseArrangement(true);
    column->SetChildForceExpandHeight(false);
    for (float h : {10.0f, 20.0f})
        column->rectTransform().AddChild("Cell")->AddComponent<LayoutElement>()->SetPreferredHeight(h);
    Frame();
    EXPECT_FLOAT_EQ(Relative(column->rectTransform().GetChild(1), &column->rectTransform()).y, 0);
    EXPECT_FLOAT_EQ(Relative(column->rectTransform().GetChild(0), &column->rectTransform()).y, 20);
}

TEST_F(LayoutTest, IgnoredAndInactiveChildrenTakeNoPart) {
    group = Place(root, "Stack", 0, 0, 100, 600);
    auto* stack = group->AddComponent<VerticalLayoutGroup>();
    stack->SetChildForceExpandHeight(false);
    RectTransform* first = group->AddChild("First");
    first->AddComponent<LayoutElement>()->SetPreferredHeight(30);
    RectTransform* overlay = group->AddChild("Border");
    overlay->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
    Stretch(overlay);
    RectTransform* hidden = group->AddChild("Hidden");
    hidden->AddComponent<LayoutElement>()->SetPreferredHeight(500);
    hidden->SetActive(false);
    RectTransform* last = group->AddChild("Last");
    last->AddComponent<LayoutElement>()->SetPreferredHeight(40);
    Frame();
    EXPECT_EQ(Relative(overlay, group), (Placed{0, 0, 100, 600}));  // keeps its own stretch
    EXPECT_FLOAT_EQ(Relative(last, group).y, 30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*group), 70);

    hidden->SetActive(true);
    Frame();
    EXPECT_FLOAT_EQ(Relative(last, group).y, 530);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*group), 570);
}

TEST_F(LayoutTest, LayoutElementOutranksGraphicsAndMergesByPriority) {
    RectTransform* node = Place(root, "Icon", 0, 0, 10, 10);
    auto* image = node->AddComponent<Image>();
    auto texture = std::make_shared<Texture>(64, 32);
    image->SetSprite(Sprite::Whole(texture, 200));
    // The sprite alone: 64 × 32 texels at 2 texels per unit.
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*node), 32);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(*node), 16);
    auto* element = node->AddComponent<LayoutElement>();
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*node), 32);  // no opinion yet
    element->SetPreferredWidth(12);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*node), 12);
    element->SetMinWidth(20);  // preferred is never below min
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*node), 20);
    element->SetEnabled(false);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(*node), 32);
}

TEST_F(LayoutTest, NestedStacksReportUpwardsAndFitterSizesTheOuterOne) {
    // A card: vertical stack (padding 8, spacing 4) sized by a fitter, holding a label and a row of two
    // 30-wide chips (spacing 6).
    RectTransform* card = root->AddChild("Card");
    card->SetAnchors({0, 1}, {0, 1});
    card->SetPivot({0, 1});
    auto* column = card->AddComponent<VerticalLayoutGroup>();
    column->SetPadding({8, 8, 8, 8});
    column->SetSpacing(4);
    column->SetChildForceExpandHeight(false);
    auto* fitter = card->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(FitMode::PreferredSize);
    fitter->SetVerticalFit(FitMode::PreferredSize);

    auto* label = card->AddChild("Label")->AddComponent<Text>();
    label->SetFontSize(10);  // 5 wide per character, 12 per line
    label->SetText("Hello there");

    RectTransform* row = card->AddChild("Row");
    auto* chips = row->AddComponent<HorizontalLayoutGroup>();
    chips->SetSpacing(6);
    chips->SetChildForceExpandWidth(false);
    for (int i = 0; i < 2; ++i) {
        auto* e = row->AddChild("Chip")->AddComponent<LayoutElement>();
        e->SetPreferredWidth(30);
        e->SetPreferredHeight(20);
    }
    Frame();
    // Width: the label's 55 vs the row's 66, plus padding; height: 12 + 4 + 20 plus padding.
    EXPECT_EQ(Relative(card, root), (Placed{0, 0, 82, 52}));
    EXPECT_EQ(Relative(&label->rectTransform(), card), (Placed{8, 8, 66, 12}));
    EXPECT_EQ(Relative(row->GetChild(1), card), (Placed{44, 24, 30, 20}));

    // A longer text widens everything in the same frame.
    label->SetText("Hello there, everyone");
    Frame();
    EXPECT_FLOAT_EQ(card->rect().width, 105 + 16);
}

TEST_F(LayoutTest, WidthsAreSetBeforeHeightsAreMeasured) {
    // A label in a 60-wide stack wraps at the width the stack gives it and reports that height.
    group = Place(root, "Stack", 0, 0, 60, 300);
    auto* stack = group->AddComponent<VerticalLayoutGroup>();
    stack->SetChildForceExpandHeight(false);
    auto* label = group->AddChild("Label")->AddComponent<Text>();
    label->SetFontSize(10);
    label->SetText("one two three four five");  // 23 characters, 115 units unwrapped
    auto* below = group->AddChild("Below")->AddComponent<LayoutElement>();
    below->SetPreferredHeight(5);
    Frame();
    // Lines at 60 units (12 characters): "one two " / "three four " / "five".
    EXPECT_FLOAT_EQ(label->rectTransform().rect().width, 60);
    EXPECT_FLOAT_EQ(label->rectTransform().rect().height, 36);
    EXPECT_FLOAT_EQ(Relative(&below->rectTransform(), group).y, 36);
}

TEST_F(LayoutTest, ContentSizeFitterFollowsItsContent) {
    RectTransform* list = root->AddChild("List");
    list->SetAnchors({0, 1}, {1, 1});
    list->SetPivot({0.5f, 1});
    list->SetSizeDelta({0, 0});
    auto* stack = list->AddComponent<VerticalLayoutGroup>();
    stack->SetSpacing(2);
    stack->SetPadding({0, 0, 3, 3});
    stack->SetChildForceExpandHeight(false);
    list->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    auto addRow = [&](float h) {
        list->AddChild("Row")->AddComponent<LayoutElement>()->SetPreferredHeight(h);
    };
    addRow(10);
    Frame();
    EXPECT_FLOAT_EQ(list->rect().height, 16);
    EXPECT_FLOAT_EQ(list->rect().width, 360);  // the other axis keeps its anchors
    addRow(20);
    addRow(30);
    Frame();
    EXPECT_FLOAT_EQ(list->rect().height, 10 + 20 + 30 + 4 + 6);
    EXPECT_EQ(Relative(list, root).y, 0);  // grows downwards from its top pivot
    list->GetChild(1)->Destroy();
    Frame();
    EXPECT_FLOAT_EQ(list->rect().height, 10 + 30 + 2 + 6);

    auto* fitter = list->GetComponent<ContentSizeFitter>();
    fitter->SetVerticalFit(FitMode::MinSize);
    Frame();
    EXPECT_FLOAT_EQ(list->rect().height, 6 + 2);  // rows report no min height: padding and spacing
}

TEST_F(LayoutTest, AFrameWithNothingMarkedDoesNoLayoutWork) {
    auto* stack = ThreeRowStack(TextAnchor::UpperLeft);
    stack->SetChildForceExpandHeight(false);
    Frame();
    EXPECT_GT(ui.lastLayoutStats().roots, 0);
    Frame();
    EXPECT_EQ(ui.lastLayoutStats().roots, 0);
    EXPECT_EQ(ui.lastLayoutStats().calculations, 0);
    EXPECT_EQ(ui.lastLayoutStats().placements, 0);

    // Writing values that do not change anything marks nothing.
    stack->SetSpacing(10);
    rows[0]->GetComponent<LayoutElement>()->SetPreferredHeight(40);
    group->SetSizeDelta({100, 300});
    EXPECT_FALSE(ui.HasPendingLayout());
    Frame();
    EXPECT_EQ(ui.lastLayoutStats().roots, 0);

    rows[0]->GetComponent<LayoutElement>()->SetPreferredHeight(41);
    EXPECT_TRUE(ui.HasPendingLayout());
    ui.ForceLayout();
    EXPECT_FALSE(ui.HasPendingLayout());
    EXPECT_EQ(ui.lastLayoutStats().roots, 1);
    EXPECT_FLOAT_EQ(rows[0]->rect().height, 41);
}

TEST_F(LayoutTest, ResizingARootGroupLaysItOutAgain) {
    auto* stack = ThreeRowStack(TextAnchor::UpperLeft);
    stack->SetChildForceExpandHeight(false);
    Frame();
    // Stretched to its parent: the parent's resize reaches the group through its own rect.
    RectTransform* holder = Place(root, "Holder", 0, 0, 100, 300);
    group->SetParent(holder);
    Stretch(group);
    Frame();
    EXPECT_FLOAT_EQ(rows[2]->rect().height, 120);
    holder->SetSizeDelta({100, 200});
    Frame();
    EXPECT_NEAR(rows[2]->rect().height, 20 + 50.0f * 2 / 3, 1e-3);
}

// Rewrites its label when its width changes, as a label that wraps its own text does; optionally to a
// text that changes the width again, so the layout never settles.
class Rewriter : public Component {
  public:
    Rewriter(RectTransform& owner, bool settle) : Component(owner), settle(settle) {}
    const char* TypeName() const override { return "Rewriter"; }
    int calls = 0;

  protected:
    void OnRectTransformDimensionsChange() override {
        ++calls;
        auto* text = rectTransform().GetComponent<Text>();
        float width = rectTransform().rect().width;
        if (settle) {
            text->SetText(width < 100 ? "narrow\nnarrow\nnarrow" : "wide");
        } else {
            text->SetText(std::string(text->text().size() == 4 ? 30 : 4, 'x'));
        }
    }

  private:
    bool settle;
};

TEST_F(LayoutTest, ALabelRewrittenDuringThePassIsLaidOutInTheSameFrame) {
    group = Place(root, "Stack", 0, 0, 80, 400);
    auto* stack = group->AddComponent<VerticalLayoutGroup>();
    stack->SetChildForceExpandHeight(false);
    auto* text = group->AddChild("Label")->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("wide");
    text->rectTransform().AddComponent<Rewriter>(true);
    Frame();
    EXPECT_EQ(text->text(), "narrow\nnarrow\nnarrow");
    EXPECT_FLOAT_EQ(text->rectTransform().rect().height, 36);
    Frame();
    EXPECT_EQ(ui.lastLayoutStats().roots, 0);
}

TEST_F(LayoutTest, ALayoutThatNeverSettlesStillEndsEachFrame) {
    // A fitter sized by a label whose text flips with the width: every pass asks for another one.
    RectTransform* chip = Place(root, "Chip", 0, 0, 10, 20);
    chip->AddComponent<ContentSizeFitter>()->SetHorizontalFit(FitMode::PreferredSize);
    auto* text = chip->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("xxxx");
    auto* rewriter = chip->AddComponent<Rewriter>(false);
    Frame();
    int first = rewriter->calls;
    EXPECT_GT(first, 1);
    Frame();
    EXPECT_GT(rewriter->calls, first);  // goes on next frame, a bounded amount per frame
    EXPECT_LE(rewriter->calls - first, 8);
}

TEST_F(LayoutTest, AScreenResizeLaysOutStretchedGroups) {
    RectTransform* screen = root->AddChild("Screen");
    Stretch(screen);
    auto* stack = screen->AddComponent<VerticalLayoutGroup>();
    stack->SetChildControlHeight(true);
    RectTransform* row = screen->AddChild("Row");
    row->AddComponent<LayoutElement>()->SetFlexibleHeight(1);
    Frame();
    EXPECT_FLOAT_EQ(row->rect().height, 800);
    ui.SetScreenSize(720, 2000);  // 360 × 1000 canvas units
    Frame();
    EXPECT_FLOAT_EQ(row->rect().height, 1000);
    EXPECT_FLOAT_EQ(row->rect().width, 360);
}

// A custom group on the base class: children flow left to right and wrap into rows, so the vertical
// needs depend on the width the horizontal pass gave the group.
class WrapRow : public LayoutGroup {
  public:
    explicit WrapRow(RectTransform& owner) : LayoutGroup(owner) {}
    const char* TypeName() const override { return "WrapRow"; }
    void CalculateLayoutInputHorizontal() override {
        LayoutGroup::CalculateLayoutInputHorizontal();
        float sum = 0;
        for (RectTransform* c : rectChildren())
            sum += LayoutUtility::GetPreferredWidth(*c);
        SetLayoutInputForAxis(0, sum + float(padding().horizontal()), 0, Axis::Horizontal);
    }
    void CalculateLayoutInputVertical() override {
        float h = Flow(false) + float(padding().vertical());
        SetLayoutInputForAxis(h, h, 0, Axis::Vertical);
    }
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override { Flow(true); }

  private:
    float Flow(bool place) {
        float width = rectTransform().rect().width - float(padding().horizontal());
        float x = 0, y = 0, rowHeight = 0;
        for (RectTransform* c : rectChildren()) {
            float w = LayoutUtility::GetPreferredWidth(*c), h = LayoutUtility::GetPreferredHeight(*c);
            if (x > 0 && x + w > width) {
                y += rowHeight;
                x = rowHeight = 0;
            }
            if (place) {
                SetChildAlongAxis(*c, Axis::Horizontal, float(padding().left) + x, w);
                SetChildAlongAxis(*c, Axis::Vertical, float(padding().top) + y, h);
            }
            rowHeight = std::max(rowHeight, h);
            x += w;
        }
        return y + rowHeight;
    }
};

TEST_F(LayoutTest, CustomGroupSeesItsWidthWhenReportingItsHeight) {
    group = Place(root, "Outer", 0, 0, 120, 400);
    auto* outer = group->AddComponent<VerticalLayoutGroup>();
    outer->SetChildForceExpandHeight(false);
    RectTransform* flow = group->AddChild("Flow");
    flow->AddComponent<WrapRow>()->SetPadding({1, 1, 2, 2});
    for (int i = 0; i < 3; ++i) {
        auto* e = flow->AddChild("Word")->AddComponent<LayoutElement>();
        e->SetPreferredWidth(50);
        e->SetPreferredHeight(10);
    }
    auto* after = group->AddChild("After")->AddComponent<LayoutElement>();
    after->SetPreferredHeight(1);
    Frame();
    EXPECT_EQ(Relative(flow->GetChild(1), flow), (Placed{51, 2, 50, 10}));
    EXPECT_EQ(Relative(flow->GetChild(2), flow), (Placed{1, 12, 50, 10}));
    EXPECT_FLOAT_EQ(flow->rect().height, 24);
    EXPECT_FLOAT_EQ(Relative(&after->rectTransform(), group).y, 24);

    group->SetSizeDelta({200, 400});
    Frame();
    EXPECT_FLOAT_EQ(flow->rect().height, 14);  // all three fit on one row now
}

}  // namespace
}  // namespace engine::test
