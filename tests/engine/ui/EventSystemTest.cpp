// Pointer routing: the topmost raycast target, masks, click versus drag, disabled controls, the wheel,
// selection, and pixel-to-canvas scaling.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

// Records drag and wheel events with their screen positions.
class Recorder : public Component,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IScrollHandler {
  public:
    // Sits on a node to make it a target for drags and the wheel. Every handler appends to one
    // list, so a test can check the order of the calls as well as their arguments.
    explicit Recorder(RectTransform& owner) : Component(owner) {}
    const char* TypeName() const override { return "Recorder"; }
    void OnBeginDrag(PointerEventData& d) override { events.push_back("begin " + Str(d.position)); }
    void OnDrag(PointerEventData& d) override { events.push_back("drag " + Str(d.position)); }
    void OnEndDrag(PointerEventData& d) override { events.push_back("end " + Str(d.position)); }
    // Notes the wheel delta, not the pointer position as the drag handlers do.
    void OnScroll(PointerEventData& d) override { events.push_back("scroll " + Str(d.scrollDelta)); }
    std::vector<std::string> events;

  private:
    // Cuts fractions off toward zero, so tests that compare these strings use whole coordinates.
    static std::string Str(Vector2 v) { return std::to_string(int(v.x)) + "," + std::to_string(int(v.y)); }
};

// Buttons made here write their names into clicks and the tests read them back. The list keeps
// growing until it is cleared, so a test clears it before each tap that it checks on its own.
class EventSystemTest : public UiFixture {
  protected:
    // A raycast image with a button that counts its clicks under the node's name.
    Button* MakeButton(RectTransform* parent, const std::string& name, float x, float y, float w, float h) {
        RectTransform* node = Place(parent, name, x, y, w, h);
        // The image is what the raycast hits; the button on the same node then handles the press.
        node->AddComponent<Image>();
        auto* button = node->AddComponent<Button>();
        // The name is copied into the listener because the parameter is a reference, often to a
        // temporary that is gone once this call returns.
        button->onClick.AddListener([this, name] { clicks.push_back(name); });
        return button;
    }
    // A whole press with pointer 1. A move is sent only when moveBy is not zero, and then as a
    // single jump, with the release at the same point.
    void Tap(Vector2 at, Vector2 moveBy = {}) {
        ui.Events().PointerDown(1, at);
        if (!(moveBy == Vector2{})) ui.Events().PointerMove(1, at + moveBy);
        ui.Events().PointerUp(1, at + moveBy);
    }
    EventSystem& events() { return ui.Events(); }
    std::vector<std::string> clicks;
};

TEST_F(EventSystemTest, TheTopmostRaycastTargetGetsThePress) {
    MakeButton(root, "Back", 0, 0, 200, 200);
    MakeButton(root, "Front", 50, 50, 100, 100);
    Button* child = MakeButton(root->Find("Back"), "Child", 0, 0, 40, 40);
    RectTransform* glass = Place(root, "Glass", 0, 0, 360, 800);
    // Covers the whole canvas in front of everything, so any press would be lost to it if
    // raycastTarget were ignored.
    glass->AddComponent<Image>()->raycastTarget = false;

    struct Case {
        Vector2 at;
        const char* expected;
    } cases[] = {{{100, 100}, "Front"}, {{10, 10}, "Child"}, {{180, 180}, "Back"}, {{300, 300}, nullptr}};
    // At 100, 100 Back and Front overlap and the later sibling wins. At 10, 10 the child lies over
    // its parent, 180, 180 is past Front's edge at 150, and 300, 300 has only the glass.
    for (const Case& c : cases) {
        clicks.clear();
        Tap(c.at);
        if (c.expected) {
            EXPECT_EQ(clicks, std::vector<std::string>{c.expected}) << c.at.x;
        } else {
            EXPECT_TRUE(clicks.empty()) << c.at.x;
        }
    }
    // Drawing order decides: moved to the front, the back button covers the other one.
    root->Find("Back")->SetAsLastSibling();
    clicks.clear();
    Tap({100, 100});
    EXPECT_EQ(clicks, std::vector<std::string>{"Back"});
    // Back's child moved to the front together with it and still lies over it.
    EXPECT_EQ(events().Raycast({10, 10}), &child->rectTransform());
}

TEST_F(EventSystemTest, ChildrenOfAMaskAreHitOnlyInsideIt) {
    MakeButton(root, "Behind", 0, 0, 360, 800);
    RectTransform* viewport = Place(root, "Viewport", 0, 0, 100, 100);
    // The viewport has no image, so only Row and Behind can be hit.
    viewport->AddComponent<RectMask>();
    RectTransform* inner = Place(viewport, "Inner", 0, 0, 100, 100);
    inner->AddComponent<RectMask>();
    inner->SetAnchoredPosition({50, 0});  // the inner mask covers x 50..150: together 50..100
    MakeButton(inner, "Row", 0, 0, 200, 200);

    struct Case {
        Vector2 at;
        const char* expected;
    } cases[] = {{{75, 50}, "Row"}, {{25, 50}, "Behind"}, {{120, 50}, "Behind"}, {{75, 150}, "Behind"}};
    // 75 lies inside both masks, 25 only in the outer one and 120 only in the inner one. The last
    // point is within Row's 200 height but above both masks. A point that is masked out goes on to
    // the button behind and is not swallowed.
    for (const Case& c : cases) {
        clicks.clear();
        Tap(c.at);
        EXPECT_EQ(clicks, std::vector<std::string>{c.expected}) << c.at.x << "," << c.at.y;
    }
}

TEST_F(EventSystemTest, AClickIsADownAndAnUpWithoutADrag) {
    // The button lies on something that can be dragged (a list): a move of the threshold is a drag.
    RectTransform* list = Place(root, "List", 0, 0, 300, 300);
    list->AddComponent<Image>();
    list->AddComponent<Recorder>();
    MakeButton(list, "Button", 0, 0, 200, 200);
    struct Case {
        Vector2 move;
        bool click;
    } cases[] = {{{0, 0}, true}, {{5, 5}, true}, {{9.9f, 0}, true}, {{10, 0}, false}, {{0, -12}, false}};
    // The drag threshold is 10 pixels of distance, and exactly 10 counts as a drag. {5, 5} is
    // about 7.1 away and still clicks. Every release stays on the 200-wide button, so only a drag
    // can be what stops the click.
    for (const Case& c : cases) {
        clicks.clear();
        Tap({100, 100}, c.move);
        EXPECT_EQ(!clicks.empty(), c.click) << c.move.x << "," << c.move.y;
    }
    // With nothing to drag, a moving finger that stays on the button still clicks it.
    MakeButton(root, "Lone", 300, 300, 50, 50);
    clicks.clear();
    // 30 pixels is three times the threshold, but 340 is still within the button's 300 to 350 and
    // no parent handles drags.
    Tap({310, 310}, {30, 0});
    EXPECT_EQ(clicks, std::vector<std::string>{"Lone"});
    // Up over another button: neither clicks.
    clicks.clear();
    // The press lands on Button and the release on Lone; a click needs both on the same one.
    events().PointerDown(1, {100, 100});
    events().PointerUp(1, {310, 310});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(EventSystemTest, DragStartsAfterTheThresholdAndCancelsThePress) {
    RectTransform* area = Place(root, "Area", 0, 0, 300, 300);
    area->AddComponent<Image>();
    auto* recorder = area->AddComponent<Recorder>();
    // Lies over the area, so the button takes the press while the drag goes to the recorder on its
    // parent.
    Button* button = MakeButton(area, "Button", 10, 10, 100, 100);

    events().PointerDown(3, {50, 50});
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Pressed);
    // Five pixels from the press, below the threshold, so nothing is sent yet.
    events().PointerMove(3, {55, 50});
    EXPECT_TRUE(recorder->events.empty());
    // Now 12 pixels from the press. This one move sends both the begin and the first drag, at the
    // same position.
    events().PointerMove(3, {62, 50});
    EXPECT_NE(button->currentSelectionState(), SelectionState::Pressed);  // released by the drag
    events().PointerMove(3, {200, 20});
    events().PointerUp(3, {210, 20});
    // The release at 210, 20 sends only the end, with its own position and no drag before it.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"begin 62,50", "drag 62,50", "drag 200,20", "end 210,20"}));
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(events().IsPointerDown(3));
}

TEST_F(EventSystemTest, DisabledButtonsTakeThePressButDoNotClick) {
    MakeButton(root, "Parent", 0, 0, 300, 300);
    Button* child = MakeButton(root->Find("Parent"), "Child", 0, 0, 100, 100);
    child->SetInteractable(false);
    // The child cannot be clicked but still stops the press, so the parent under it gets nothing.
    Tap({50, 50});
    EXPECT_TRUE(clicks.empty());  // neither the child nor the button behind it
    EXPECT_EQ(child->currentSelectionState(), SelectionState::Disabled);
    // Pressing from code obeys the interactable flag too.
    child->Press();
    EXPECT_TRUE(clicks.empty());

    // A disabled component is no handler at all: the press goes on to the parent.
    child->SetEnabled(false);
    Tap({50, 50});
    EXPECT_EQ(clicks, std::vector<std::string>{"Parent"});

    // Both switches have to be on again before the child can click.
    child->SetEnabled(true);
    child->SetInteractable(true);
    clicks.clear();
    Tap({50, 50});
    EXPECT_EQ(clicks, std::vector<std::string>{"Child"});
}

TEST_F(EventSystemTest, InactiveAndDestroyedNodesAreNotHit) {
    MakeButton(root, "Behind", 0, 0, 360, 800);
    Button* front = MakeButton(root, "Front", 0, 0, 100, 100);
    front->rectTransform().SetActive(false);
    Tap({50, 50});
    EXPECT_EQ(clicks, std::vector<std::string>{"Behind"});
    // Made active again first, so that the next tap is kept away by the destruction alone and not
    // by the inactive state.
    front->rectTransform().SetActive(true);
    front->rectTransform().Destroy();
    clicks.clear();
    // No frame passes after Destroy, so the node must stop taking hits immediately.
    Tap({50, 50});
    EXPECT_EQ(clicks, std::vector<std::string>{"Behind"});
}

TEST_F(EventSystemTest, TheWheelGoesToTheScrollHandlerUnderThePointer) {
    RectTransform* list = Place(root, "List", 0, 0, 100, 100);
    list->AddComponent<Image>();
    auto* recorder = list->AddComponent<Recorder>();
    MakeButton(list, "Row", 0, 0, 100, 30);  // wheel events pass through rows to the list
    // The row is the topmost hit here but has no scroll handler, so the event climbs to the list.
    events().Scroll({50, 10}, {0, 2});
    events().Scroll({150, 10}, {0, 1});  // nothing there
    EXPECT_EQ(recorder->events, std::vector<std::string>{"scroll 0,2"});
}

TEST_F(EventSystemTest, PressingSelectsAButtonAndPressingElsewhereDeselects) {
    Button* button = MakeButton(root, "Button", 0, 0, 100, 100);
    Place(root, "Plain", 200, 0, 100, 100)->AddComponent<Image>();
    Tap({50, 50});
    EXPECT_EQ(events().selected(), &button->rectTransform());
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Selected);
    // The plain image takes the press but cannot be selected, so the selection is cleared and does
    // not move to it.
    Tap({250, 50});
    EXPECT_EQ(events().selected(), nullptr);
    EXPECT_EQ(button->currentSelectionState(), SelectionState::Normal);
}

TEST_F(EventSystemTest, ScreenPixelsScaleToCanvasUnits) {
    ui.SetScreenSize(720, 1600);  // two pixels per canvas unit
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2);
    EXPECT_EQ(canvas->size(), (Vector2{360, 800}));
    MakeButton(root, "Button", 0, 0, 50, 50);
    // 90 pixels is 45 units, inside the button; the tap at 110 below is 55 units, past its 50-unit
    // edge.
    Tap({90, 90});
    EXPECT_EQ(clicks, std::vector<std::string>{"Button"});
    clicks.clear();
    Tap({110, 90});
    EXPECT_TRUE(clicks.empty());
    // ScreenRect answers in pixels, so the 50-unit button is 100 wide.
    EXPECT_TRUE(Near(ui.ScreenRect(*root->Find("Button")), {0, 0, 100, 100}));

    // Matched on width: a taller screen has more canvas units of height, not bigger ones.
    ui.SetScreenSize(1080, 2400);
    // 1080 / 360 = 3 pixels per unit. At a height of 2700 the scale stays 3 and the canvas becomes
    // 2700 / 3 = 900 units high.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 3);
    ui.SetScreenSize(1080, 2700);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 3);
    EXPECT_EQ(canvas->size(), (Vector2{360, 900}));
}

TEST_F(EventSystemTest, AThrowingListenerIsLoggedAndTheOthersRun) {
    Button* button = MakeButton(root, "Button", 0, 0, 50, 50);
    // Stands between the click recorder added by MakeButton and the counter below, so the test
    // covers listeners on both sides of the one that throws.
    button->onClick.AddListener([] { throw std::runtime_error("boom"); });
    int after = 0;
    button->onClick.AddListener([&] { ++after; });
    // Has to exist before the tap to catch what is logged during it.
    LogCapture log;
    Tap({10, 10});
    EXPECT_EQ(after, 1);
    EXPECT_EQ(clicks, std::vector<std::string>{"Button"});
    EXPECT_TRUE(log.Contains("boom"));
}

}  // namespace
}  // namespace engine::test
