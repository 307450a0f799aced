/*
 * Tracks whether a component is in effect and which layout or drawing roles it plays, and reports
 * changes to its UiSystem. SetEnabled leads to ChangeActivation, which combines the component's
 * own flag with the owner's state; the roles found by FindRoles decide whether a change also marks
 * the layout for rebuild. DumpFields, FrameUpdate and Draw are do-nothing defaults.
 */
#include "engine/ui/Component.h"

#include <nlohmann/json.hpp>

#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace engine {

Component::Component(RectTransform& owner) : owner(owner) {}

Component::~Component() = default;

UiSystem& Component::system() const {
    return owner.system();
}

void Component::SetEnabled(bool enable) {
    if (enable == enabledSelf) return;
    enabledSelf = enable;
    ChangeActivation();
}

void Component::ChangeActivation() {
    bool now = enabledSelf && owner.activeInHierarchy();
    if (now == live) return;
    // Stored before the callbacks, so a SetEnabled call made inside one compares against the new
    // state.
    live = now;
    if (now) {
        OnEnable();
    } else {
        OnDisable();
    }
    // Whatever this component reported or controlled has to be laid out again.
    if (layoutElement || layoutController || layoutIgnorer) system().MarkLayoutForRebuild(owner);
}

// Needs the fully built object: during Component's constructor these casts would see only a
// Component and find no roles.
void Component::FindRoles() {
    layoutElement = dynamic_cast<ILayoutElement*>(this);
    layoutController = dynamic_cast<ILayoutController*>(this);
    layoutIgnorer = dynamic_cast<ILayoutIgnorer*>(this);
    graphic = dynamic_cast<Graphic*>(this);
    selfController = dynamic_cast<ILayoutSelfController*>(this) != nullptr;
    layoutGroup = dynamic_cast<ILayoutGroup*>(this) != nullptr;
    mask = dynamic_cast<RectMask*>(this) != nullptr;
}

void Component::DumpFields(nlohmann::json&) const {}

bool Component::FrameUpdate(float) {
    return false;
}

void Component::StartFrameUpdates() {
    if (receivingUpdates) return;
    receivingUpdates = true;
    system().updating.emplace_back(this, owner.Lifetime());
}

void Component::Draw(DrawContext&) const {}

void Component::SetLayoutDirty() {
    if (isActiveAndEnabled()) system().MarkLayoutForRebuild(owner);
}

std::shared_ptr<const UiLifetime> Component::Lifetime() const {
    return owner.Lifetime();
}

}  // namespace engine
