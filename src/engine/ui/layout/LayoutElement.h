// Overrides the sizes an object reports to its layout parent (values below 0 leave a size to
// the other elements on the object), or takes it out of its parent's layout altogether.
#pragma once

#include "engine/ui/LayoutController.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class LayoutElement : public UIBehaviour, public ILayoutElement, public ILayoutIgnorer {
  GS_OBJECT(LayoutElement, UIBehaviour)

 public:
  bool ignoreLayout() const override { return ignoreLayout_; }
  void SetIgnoreLayout(bool v) { Set(ignoreLayout_, v); }
  float minWidth() const override { return minWidth_; }
  void SetMinWidth(float v) { Set(minWidth_, v); }
  float minHeight() const override { return minHeight_; }
  void SetMinHeight(float v) { Set(minHeight_, v); }
  float preferredWidth() const override { return preferredWidth_; }
  void SetPreferredWidth(float v) { Set(preferredWidth_, v); }
  float preferredHeight() const override { return preferredHeight_; }
  void SetPreferredHeight(float v) { Set(preferredHeight_, v); }
  float flexibleWidth() const override { return flexibleWidth_; }
  void SetFlexibleWidth(float v) { Set(flexibleWidth_, v); }
  float flexibleHeight() const override { return flexibleHeight_; }
  void SetFlexibleHeight(float v) { Set(flexibleHeight_, v); }
  int layoutPriority() const override { return layoutPriority_; }
  void SetLayoutPriority(int v) { Set(layoutPriority_, v); }

  // Nothing to work out: the sizes are stored numbers, ready before a pass begins.
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}

 protected:
  // Switching the component on or off changes what the object reports though no field changes, so
  // these skip the comparison in Set.
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }

 private:
  template <class T>
  void Set(T& field, T v) {
    // Writing the value already held returns before SetDirty, so repeating a setter call queues no
    // rebuild.
    if (field == v) return;
    field = v;
    SetDirty();
  }
  void SetDirty();

  bool ignoreLayout_ = false;
  // Starting below 0 means a new element overrides no size. A 0 is a real value: a minWidth of 0
  // counts as set.
  float minWidth_ = -1, minHeight_ = -1;
  float preferredWidth_ = -1, preferredHeight_ = -1;
  float flexibleWidth_ = -1, flexibleHeight_ = -1;
  int layoutPriority_ = 1;
};

}  // namespace engine
