// Raycasts against interface graphics: every graphic under a screen point (bottom-left
// origin), front-most first. A canvas takes part when it carries a GraphicRaycaster (as in
// the usual toolkits); hits honour raycastTarget, activity, CanvasGroup blocksRaycasts,
// Mask and RectMask2D clipping. A fully transparent graphic still hits.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;

struct RaycastResult {
  Handle<GameObject> gameObject;
  Handle<Graphic> graphic;
  Handle<Canvas> canvas;  // the sorting canvas the graphic draws in
  Vector2 screenPosition;
  int sortingLayer = 0;  // layer value (drawing rank)
  int sortingOrder = 0;
  int depth = 0;  // drawing order over the whole frame: higher is in front
  // Whether the CanvasGroups above the hit let it be interacted with.
  bool interactable = true;
  bool isValid() const { return gameObject.Get() != nullptr; }
};

class GraphicRaycaster final : public UIBehaviour {
  GS_OBJECT(GraphicRaycaster, UIBehaviour)

 public:
  // Graphics seen from behind (rotated away) are skipped.
  bool ignoreReversedGraphics = true;

  // The hits on every canvas that has an enabled GraphicRaycaster, front-most first.
  static std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
