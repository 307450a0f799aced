// The roles a component can play in the layout pass. A pass runs per layout root, horizontal axis first:
// every ILayoutElement computes its horizontal sizes (children before parents), every ILayoutController
// sets horizontal sizes and positions (parents before children, self controllers before groups), then the
// same for the vertical axis. So a controller placing vertically already knows every width.
#pragma once

namespace engine {

// Reports the sizes a node would like, in canvas units; a value below 0 means "no opinion". When several
// components of one node report, the highest layoutPriority with an opinion wins (ties take the largest).
class ILayoutElement {
  public:
    virtual ~ILayoutElement() = default;
    // Computes the horizontal (vertical) values before they are read in this pass.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const = 0;
    virtual float preferredWidth() const = 0;
    virtual float flexibleWidth() const = 0;
    virtual float minHeight() const = 0;
    virtual float preferredHeight() const = 0;
    virtual float flexibleHeight() const = 0;
    virtual int layoutPriority() const { return 0; }
};

// Sets rect sizes and positions along one axis.
class ILayoutController {
  public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// A controller of its own node's rect (a content-size fitter); runs before the node's other controllers.
class ILayoutSelfController : public ILayoutController {};

// A controller of its children's rects (stacks, custom groups). A node's layout root is the highest
// ancestor reached through parents that carry a layout group.
class ILayoutGroup : public ILayoutController {};

// A node whose component says so is left out of its parent group's layout.
class ILayoutIgnorer {
  public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

}  // namespace engine
