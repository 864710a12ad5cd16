// The hooks layout components plug into the UI system with. Elements report their sizes
// (children are asked before parents); controllers set the rectangles they drive (parents
// before children), the horizontal pass over the whole tree before the vertical one.
#pragma once

namespace engine {

class RectTransform;

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() = 0;
  virtual void CalculateLayoutInputVertical() = 0;
  virtual float minWidth() const = 0;
  virtual float preferredWidth() const = 0;
  virtual float flexibleWidth() const = 0;
  virtual float minHeight() const = 0;
  virtual float preferredHeight() const = 0;
  virtual float flexibleHeight() const = 0;
  virtual int layoutPriority() const = 0;
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

// A controller that places its children (a layout group): a rebuild asked for below it
// starts from the top-most group of the chain.
class ILayoutGroup : public ILayoutController {
 public:
  // A rebuild was asked for through `child` (a direct child whose own layout or sizes may
  // have changed), or for the group's own object when child is null.
  virtual void OnLayoutMarked(RectTransform* child) { (void)child; }
  // How many of the object's first children the current layout pass may leave alone: their
  // sizes and places are known from the last pass and nothing about them changed. The pass
  // computes and places the children from there on.
  virtual int UnchangedChildCount() { return 0; }
};

// A controller that sizes its own rectangle (a content size fitter).
class ILayoutSelfController : public ILayoutController {};

// Excluded from the layout of its parent group when ignoreLayout() is true.
class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

}  // namespace engine
