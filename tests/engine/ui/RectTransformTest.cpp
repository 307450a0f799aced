// The node tree: anchors, pivots, offsets and scale; sibling order; active state and its callbacks;
// deferred destruction; lookups by path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

using RectTransformTest = UiFixture;

using Log = std::vector<std::string>;

// Records its lifecycle calls into a shared log as "<node>:<event>" (the log outlives the tree).
class Probe : public Component {
  public:
    // The probe shares ownership of the log because the fixture's ui, with the nodes still in it,
    // is destroyed after the locals of the test body. A plain reference to a local log would
    // dangle if a callback ran during that teardown.
    Probe(RectTransform& owner, std::shared_ptr<Log> log) : Component(owner), log(std::move(log)) {}
    const char* TypeName() const override { return "Probe"; }

  protected:
    void OnEnable() override { log->push_back(rectTransform().name + ":enable"); }
    void OnDisable() override { log->push_back(rectTransform().name + ":disable"); }
    // The owner's name is read here, so a node has to stay alive until OnDestroy of its components
    // has returned.
    void OnDestroy() override { log->push_back(rectTransform().name + ":destroy"); }
    void OnRectTransformDimensionsChange() override { log->push_back(rectTransform().name + ":resize"); }

  private:
    std::shared_ptr<Log> log;
};

// Each axis works alone: the size is the anchor span plus the size delta, and the pivot lands at
// its anchor point plus the position. For "stretched with insets" the width is 200 - 20 = 180, the
// pivot sits at 140 + 2 = 142 and the left edge at 142 - 0.5 * 180 = 52. A pivot may lie outside
// the rect: with pivot x 2 and width 10 the left edge is 40 - 20 = 20.
TEST_F(RectTransformTest, AnchorsPivotsAndOffsetsGiveTheWorldRect) {
    RectTransform* parent = Place(root, "Parent", 40, 100, 200, 100);
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, position, size;
        Rect world;
    } cases[] = {
        {"centred point anchor",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {20, 10},
         {130, 145, 20, 10}},
        {"top-right corner, pivot at its own corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-16, -8},
         {48, 48},
         {176, 144, 48, 48}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {2, 0}, {-20, -10}, {52, 105, 180, 90}},
        {"stretched across, pinned to the bottom",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 5},
         {0, 30},
         {40, 105, 200, 30}},
        {"anchors spanning the middle half",
         {0.25f, 0.25f},
         {0.75f, 0.75f},
         {0, 0},
         {0, 0},
         {0, 0},
         {90, 125, 100, 50}},
        {"pivot off the rect", {0, 0}, {0, 0}, {2, 0}, {0, 0}, {10, 10}, {20, 100, 10, 10}},
    };
    for (const Case& c : cases) {
        // A fresh child for each case keeps values set by one case from leaking into the next.
        // Earlier children stay, which is harmless as the parent has no layout component.
        RectTransform* child = parent->AddChild(c.what);
        child->SetAnchors(c.anchorMin, c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetAnchoredPosition(c.position);
        child->SetSizeDelta(c.size);
        EXPECT_TRUE(Near(child->WorldRect(), c.world)) << c.what;
    }
}

// Y grows upwards, so offsetMin is the lower-left corner measured from the lower anchor and
// offsetMax the upper-right corner from the upper anchor; a negative maximum pulls inwards. Here
// the width is 200 - 10 - 30 = 160 and the height 100 - 20 - 5 = 75.
TEST_F(RectTransformTest, OffsetsMoveOneCornerAndKeepTheOther) {
    RectTransform* parent = Place(root, "Parent", 0, 0, 200, 100);
    RectTransform* child = parent->AddChild("Child");
    child->SetAnchors({0, 0}, {1, 1});
    // With a pivot inside the rect, moving one corner has to change the anchored position as well
    // as the size. Different shares on x and y expose a mix-up that a pivot of 0 or 0.5 could
    // hide.
    child->SetPivot({0.3f, 0.7f});
    child->SetOffsetMin({10, 20});
    child->SetOffsetMax({-30, -5});
    EXPECT_TRUE(Near(child->WorldRect(), {10, 20, 160, 75}));
    EXPECT_TRUE(Near(child->offsetMin(), {10, 20}));
    EXPECT_TRUE(Near(child->offsetMax(), {-30, -5}));
    // Only the upper-right corner moves: the origin stays at (10, 20) and the size grows to 190 ×
    // 80.
    child->SetOffsetMax({0, 0});
    EXPECT_TRUE(Near(child->WorldRect(), {10, 20, 190, 80}));

    // The anchors still span the parent's 200, so a width of 50 means a size delta of 50 - 200 =
    // -150.
    child->SetSizeWithCurrentAnchors(Axis::Horizontal, 50);
    EXPECT_FLOAT_EQ(child->rect().width, 50);
    // The inset is measured inwards from the named edge: the top ends at 100 - 15 = 85, and below,
    // the right edge at 200 - 5 = 195.
    child->SetInsetAndSizeFromParentEdge(RectEdge::Top, 15, 40);
    EXPECT_FLOAT_EQ(child->WorldRect().yMax(), 85);
    EXPECT_FLOAT_EQ(child->rect().height, 40);
    child->SetInsetAndSizeFromParentEdge(RectEdge::Right, 5, 30);
    EXPECT_FLOAT_EQ(child->WorldRect().xMax(), 195);
}

TEST_F(RectTransformTest, ChildrenFollowTheirParentsSizeAndScale) {
    RectTransform* parent = Place(root, "Parent", 0, 0, 100, 100);
    RectTransform* child = parent->AddChild("Child");
    Stretch(child);
    child->SetOffsetMin({10, 10});
    child->SetOffsetMax({-10, -10});
    parent->SetSizeDelta({200, 50});
    EXPECT_TRUE(Near(child->WorldRect(), {10, 10, 180, 30}));

    // Scale works about the pivot, through every level, and leaves rect() alone.
    parent->SetPivot({0.5f, 0.5f});
    // With the pivot now at the centre, this position puts the 200 × 50 parent back at the origin.
    // Doubling about (100, 25) then gives a left edge of 100 - 200 = -100 and a bottom of 25 - 50
    // = -25.
    parent->SetAnchoredPosition({100, 25});
    parent->SetLocalScale({2, 2});
    EXPECT_TRUE(Near(parent->WorldRect(), {-100, -25, 400, 100}));
    // The inset of 10 is doubled too: -100 + 20 = -80 and -25 + 20 = -5.
    EXPECT_TRUE(Near(child->WorldRect(), {-80, -5, 360, 60}));
    EXPECT_FLOAT_EQ(child->rect().width, 180);
    EXPECT_EQ(child->lossyScale(), (Vector2{2, 2}));
}

TEST_F(RectTransformTest, SiblingOrderAndParents) {
    RectTransform* list = root->AddChild("List");
    RectTransform* a = list->AddChild("A");
    RectTransform* b = list->AddChild("B");
    RectTransform* c = list->AddChild("C");
    auto order = [&] {
        std::string names;
        for (int i = 0; i < list->childCount(); ++i)
            names += list->GetChild(i)->name;
        return names;
    };
    EXPECT_EQ(order(), "ABC");
    c->SetAsFirstSibling();
    EXPECT_EQ(order(), "CAB");
    c->SetAsLastSibling();
    EXPECT_EQ(order(), "ABC");
    // The index counts places after the node is taken out: without A the list is BC, and inserting
    // at 1 gives BAC.
    a->SetSiblingIndex(1);
    EXPECT_EQ(order(), "BAC");
    EXPECT_EQ(a->GetSiblingIndex(), 1);

    RectTransform* other = root->AddChild("Other");
    b->SetParent(other);
    EXPECT_EQ(order(), "AC");
    EXPECT_EQ(b->parent(), other);
    EXPECT_EQ(b->Path(), "Canvas/Other/B");
    EXPECT_TRUE(b->IsChildOf(root));
    // B is already below Other, so this move would close a loop in the tree.
    EXPECT_THROW(other->SetParent(b), InvalidOperation);
    // A node cannot move to a tree owned by another UiSystem.
    UiSystem second(std::make_unique<FixedTextEngine>());
    EXPECT_THROW(b->SetParent(second.CreateRoot("Elsewhere")), InvalidOperation);
}

TEST_F(RectTransformTest, ActiveInHierarchyAndEnableCallbacks) {
    auto shared = std::make_shared<Log>();
    Log& log = *shared;
    RectTransform* panel = root->AddChild("Panel");
    RectTransform* row = panel->AddChild("Row");
    // The nodes are already active, so adding a component runs OnEnable at once, without waiting
    // for a frame.
    panel->AddComponent<Probe>(shared);
    row->AddComponent<Probe>(shared);
    EXPECT_EQ(log, (std::vector<std::string>{"Panel:enable", "Row:enable"}));

    log.clear();
    // Deactivating a parent leaves the child's own flag set, yet the child's components are still
    // disabled, parent before child.
    panel->SetActive(false);
    EXPECT_FALSE(row->activeInHierarchy());
    EXPECT_TRUE(row->activeSelf());
    EXPECT_EQ(log, (std::vector<std::string>{"Panel:disable", "Row:disable"}));

    log.clear();
    row->SetActive(false);  // under an inactive parent: nothing runs
    panel->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"Panel:enable"}));
    row->SetActive(true);
    // Switching off the component alone also runs OnDisable, while its node stays active. The log
    // was not cleared, so the expected list still begins with the panel's entry.
    row->GetComponent<Probe>()->SetEnabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"Panel:enable", "Row:enable", "Row:disable"}));

    // A child added under an inactive parent starts inactive in the hierarchy.
    panel->SetActive(false);
    EXPECT_FALSE(panel->AddChild("Late")->activeInHierarchy());
}

TEST_F(RectTransformTest, ResizeCallbackRunsOnlyWhenTheSizeChanges) {
    auto shared = std::make_shared<Log>();
    Log& log = *shared;
    RectTransform* parent = Place(root, "Parent", 0, 0, 100, 100);
    RectTransform* child = parent->AddChild("Child");
    Stretch(child);
    child->AddComponent<Probe>(shared);
    // Drops what adding the probe logged, so that only the later changes count.
    log.clear();
    parent->SetAnchoredPosition({50, 50});  // moved, not resized
    child->SetPivot({0, 0});                // moved within its parent, not resized
    EXPECT_TRUE(log.empty());
    // The stretched child widens from 100 to 120 with its parent, and one change gives one entry.
    parent->SetSizeDelta({120, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"Child:resize"}));
}

TEST_F(RectTransformTest, DestroyFreesChildrenFirstAtTheEndOfTheFrame) {
    auto shared = std::make_shared<Log>();
    Log& log = *shared;
    RectTransform* card = root->AddChild("Card");
    RectTransform* title = card->AddChild("Title");
    RectTransform* icon = title->AddChild("Icon");
    card->AddComponent<Probe>(shared);
    title->AddComponent<Probe>(shared);
    icon->AddComponent<Probe>(shared);
    // Weak references turn false once their object is freed, so the moment of freeing can be
    // checked without touching a dead pointer.
    WeakRef<RectTransform> cardRef = card;
    WeakRef<Probe> iconProbe = icon->GetComponent<Probe>();
    log.clear();

    card->Destroy();
    // Still there this frame, but no longer found or taking part.
    EXPECT_TRUE(cardRef);
    // The card stays in its parent's child list until the frame ends, so childCount still includes
    // it although lookups skip it.
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_TRUE(icon->IsBeingDestroyed());
    EXPECT_FALSE(icon->GetComponent<Probe>()->isActiveAndEnabled());
    EXPECT_EQ(ui.Find("Card/Title"), nullptr);
    EXPECT_EQ(root->Find("Card"), nullptr);
    // Destroy itself runs no callbacks: OnDisable waits for the frame even though the probe
    // already reports itself inactive.
    EXPECT_TRUE(log.empty());

    Frame();
    EXPECT_FALSE(cardRef);
    EXPECT_FALSE(iconProbe);
    EXPECT_EQ(root->childCount(), 0);
    // The deepest node goes first, and each node gets its disable before its destroy.
    EXPECT_EQ(log, (std::vector<std::string>{"Icon:disable", "Icon:destroy", "Title:disable", "Title:destroy",
                                             "Card:disable", "Card:destroy"}));
}

// The press begins before Destroy and is released after it, so a click already under way must be
// dropped as well as later ones.
TEST_F(RectTransformTest, ADestroyedButtonNeverCallsBack) {
    RectTransform* node = Place(root, "Button", 0, 0, 100, 100);
    node->AddComponent<Image>();
    int clicks = 0;
    auto* button = node->AddComponent<Button>();
    button->onClick.AddListener([&] { ++clicks; });
    ui.Events().PointerDown(0, {50, 50});
    node->Destroy();
    ui.Events().PointerUp(0, {50, 50});
    // The pointer is still valid because the button is freed only in Frame; it must not be used
    // after that.
    button->Press();
    Frame();
    ui.Events().PointerDown(0, {50, 50});
    ui.Events().PointerUp(0, {50, 50});
    EXPECT_EQ(clicks, 0);
}

TEST_F(RectTransformTest, FindByPathMatchesTheEndOfTheChain) {
    RectTransform* conversation = root->AddChild("UiRoot")->AddChild("Conversation");
    RectTransform* dock = conversation->AddChild("Dock");
    RectTransform* voice = dock->AddChild("Voice");
    voice->SetActive(false);
    RectTransform* mic = voice->AddChild("Buttons")->AddChild("Mic");
    // This second Voice sits in a later branch, so the bare name is ambiguous and the search order
    // decides.
    RectTransform* otherVoice = root->AddChild("Sheet")->AddChild("Voice");

    struct Case {
        const char* path;
        RectTransform* expected;
    } cases[] = {
        {"Conversation/Dock/Voice", voice},  // inactive nodes are found
        {"Dock/Voice/Buttons/Mic", mic},
        {"Mic", mic},
        {"Voice", voice},  // depth first: the first one in drawing order
        {"Sheet/Voice", otherVoice},
        {"Canvas/UiRoot/Conversation", conversation},
        {"/Dock//Voice/", voice},         // empty segments are ignored
        {"Conversation/Voice", nullptr},  // the chain must be unbroken
        {"Missing", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui.Find(c.path), c.expected) << c.path;
    // A node's own Find starts at its direct children, whereas ui.Find lets a path begin at any
    // depth. Voice is a grandchild here, so its bare name fails below.
    EXPECT_EQ(conversation->Find("Dock/Voice/Buttons"), mic->parent());
    EXPECT_EQ(conversation->Find("Voice"), nullptr);  // relative paths start at the children
}

}  // namespace
}  // namespace engine::test
