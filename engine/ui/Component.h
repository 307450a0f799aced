// The base of everything that lives on a UI node: images, texts, buttons, layout groups, the app's own
// components. A node owns its components (RectTransform::AddComponent); a component never outlives it.
//
// Lifecycle, all on the main thread: OnEnable when the component is enabled on a node that is active in
// the hierarchy, OnDisable when either stops being true, OnDestroy when the node is freed at the end of
// the frame in which it was destroyed. After Destroy a component receives no events, updates or layout
// calls; isActiveAndEnabled() is false from that moment.
#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/WeakRef.h"

namespace engine {

class RectTransform;
class UiSystem;
class Graphic;
class ILayoutElement;
class ILayoutController;
class ILayoutIgnorer;
struct DrawContext;

class Component {
  public:
    explicit Component(RectTransform& owner);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    RectTransform& rectTransform() const { return owner; }
    UiSystem& system() const;

    bool enabled() const { return enabledSelf; }
    void SetEnabled(bool enable);
    // Enabled, on a node that is active in the hierarchy and not being destroyed.
    bool isActiveAndEnabled() const { return live && !ownerDestroying; }

    // The type's name in tree dumps ("Image", "Button").
    virtual const char* TypeName() const = 0;
    // Writes the component's key fields into its dump object (the "type" is already there).
    virtual void DumpFields(nlohmann::json& out) const;
    // The text this component stands for in logical (typing) order — a label's — or null for components
    // that show none. Automation waits on it (UiSystem::FindText).
    virtual const std::string* LogicalText() const { return nullptr; }

    // The roles this component plays for layout and drawing, found once when it was added.
    ILayoutElement* asLayoutElement() const { return layoutElement; }
    ILayoutController* asLayoutController() const { return layoutController; }
    ILayoutIgnorer* asLayoutIgnorer() const { return layoutIgnorer; }
    Graphic* asGraphic() const { return graphic; }
    bool isSelfLayoutController() const { return selfController; }
    bool isLayoutGroup() const { return layoutGroup; }
    bool isMask() const { return mask; }

    std::shared_ptr<const UiLifetime> Lifetime() const;

    // Adds this component's quads; called in drawing order (parents before children, siblings in order).
    virtual void Draw(DrawContext& context) const;

  protected:
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The size of the node's rect changed (by layout, anchors or the parent's size).
    virtual void OnRectTransformDimensionsChange() {}
    // A child was added, removed, reordered, activated or deactivated.
    virtual void OnTransformChildrenChanged() {}
    virtual void OnTransformParentChanged() {}

    // Per-frame work after the layout pass, for components that called StartFrameUpdates; dt is the
    // frame's step in seconds. Returning false stops the calls until the next StartFrameUpdates.
    virtual bool FrameUpdate(float dt);
    void StartFrameUpdates();

    // Asks for a layout pass over whatever this component's node takes part in.
    void SetLayoutDirty();

  private:
    friend class RectTransform;
    friend class UiSystem;
    void FindRoles();
    // Runs OnEnable / OnDisable when enabled-and-active changed.
    void ChangeActivation();

    RectTransform& owner;
    bool enabledSelf = true;
    bool receivingUpdates = false;
    bool live = false;  // OnEnable ran and OnDisable has not
    bool ownerDestroying = false;
    ILayoutElement* layoutElement = nullptr;
    ILayoutController* layoutController = nullptr;
    ILayoutIgnorer* layoutIgnorer = nullptr;
    Graphic* graphic = nullptr;
    bool selfController = false;
    bool layoutGroup = false;
    bool mask = false;
};

}  // namespace engine
