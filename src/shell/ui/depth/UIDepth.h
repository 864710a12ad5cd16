// UIDepth and UIDepthOrder: tie the sorting of a panel's renderers (or of a sub-canvas) to the
// panel's canvas, so effects and sprites placed in a panel draw among its widgets and move
// with the canvas's order.
#pragma once

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class Canvas;
}

class UIDepthOrder;

class UIDepth : public engine::Component {
  GS_OBJECT(UIDepth, engine::Component)

 public:
  bool isOffset = false;  // order is added to the enclosing canvas's order
  int order = 0;
  bool isUI = false;  // sort a canvas on this object instead of the renderers below
  bool hadAddCanvas = false;
  bool updated = false;

  // Switches to relative mode with the given offset and applies at once.
  void SetOrder(int value);
  // Gives the canvas on this object, or every active renderer here and below, its sorting.
  void UpdatLayer();

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void RemoveAddedCanvas();
  engine::Handle<engine::Canvas> addedCanvas_;
};

class UIDepthOrder : public engine::Component {
  GS_OBJECT(UIDepthOrder, engine::Component)

 public:
  bool isOffset = true;  // add the UIDepth's order on top of the canvas order
  int order = 1;

  // Sets the renderer on this object (when there is one) to the base plus this offset.
  void UpdatLayer(int baseOrder, int addOrder);
};
