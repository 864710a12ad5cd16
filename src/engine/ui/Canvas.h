// Canvas: the root of a tree of interface graphics. A root canvas covers the screen (its
// RectTransform is sized to screen / scaleFactor, and its world space is screen pixels,
// bottom-left origin); a nested canvas draws inside its parent's batch unless it overrides
// sorting, in which case it sorts on its own by sorting layer and order.
#pragma once

#include <string>
#include <vector>

#include "engine/object/Handle.h"
#include "engine/object/SortingLayer.h"
#include "engine/render/Camera.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas final : public UIBehaviour {
  GS_OBJECT(Canvas, UIBehaviour)

 public:
  RenderMode renderMode() const { return renderMode_; }
  void SetRenderMode(RenderMode m);
  // Screen-space-camera canvases are laid out over the full screen like overlay canvases and
  // draw in the camera pass (after the sprite pass, below every overlay canvas). The camera
  // is kept for scripts that convert between world and screen points through it.
  Camera* worldCamera() const { return worldCamera_.Get(); }
  void SetWorldCamera(Camera* cam) { worldCamera_ = cam; }
  float planeDistance = 100;

  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int v);
  int sortingLayerID() const { return sortingLayerID_; }
  void SetSortingLayerID(int id);
  std::string sortingLayerName() const { return SortingLayer::IDToName(sortingLayerID_); }
  void SetSortingLayerName(const std::string& name) {
    SetSortingLayerID(SortingLayer::NameToID(name));
  }
  bool overrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool v);

  // The scale from canvas units to screen pixels (root canvases; nested ones read the root's).
  float scaleFactor() const;
  void SetScaleFactor(float s);
  float referencePixelsPerUnit = 100;

  bool isRootCanvas() const;
  // The top-most canvas above (or this one).
  Canvas* rootCanvas() const;
  // The canvas whose batch this canvas draws in: itself when root or overriding sorting.
  Canvas* SortingCanvas() const;
  // The nearest enabled canvas on this object or above t; null without one.
  static Canvas* FindFor(const Transform* t);

  // Enabled canvases in the order they were enabled.
  static const std::vector<Canvas*>& ActiveCanvases();

  // Sizes a root canvas's RectTransform to the screen (done every frame by the UI system;
  // call directly after changing the screen size outside a frame).
  void UpdateRootRect();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformParentChanged() override;

 private:
  void NotifyHierarchy();
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  Handle<Camera> worldCamera_;
  int sortingOrder_ = 0;
  int sortingLayerID_ = 0;
  bool overrideSorting_ = false;
  float scaleFactor_ = 1;
};

}  // namespace engine
