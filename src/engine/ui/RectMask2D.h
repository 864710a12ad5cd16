// RectMask2D: clips the maskable graphics registered with it to its rect (intersected with
// the RectMask2Ds above) and culls the ones entirely outside. Graphics register themselves
// (Graphic::RecalculateClipping); the UI system runs the clipping once per frame.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Graphic;

class RectMask2D final : public UIBehaviour {
  GS_OBJECT(RectMask2D, UIBehaviour)

 public:
  ~RectMask2D() override;

  // Extra inset from each edge in canvas units: left, bottom, right, top.
  Vector4 padding() const { return padding_; }
  void SetPadding(Vector4 p);

  void AddClippable(Graphic* graphic);
  void RemoveClippable(Graphic* graphic);
  bool IsRegistered(const Graphic* g) const;
  size_t clippableCount() const { return clippables_.size(); }

  // Its own clip in screen pixels (bottom-left origin): its rect less the padding, before
  // any mask above is applied.
  Rect paddedRect() const;
  // The clip in screen pixels (bottom-left origin): this rect intersected with the enabled
  // RectMask2Ds above. validRect is false when nothing remains.
  Rect canvasRect(bool* validRect = nullptr) const;
  // Hands the clip rect to the clippables (when it changed) and culls them.
  void PerformClipping();
  // The nearest enabled, active RectMask2D on t or above it.
  static RectMask2D* FindFor(const Transform* t);
  // Every enabled RectMask2D (the UI system clips through these).
  static const std::vector<RectMask2D*>& Active();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;

 private:
  void ReclipBelow();
  std::vector<Handle<Graphic>> clippables_;
  Vector4 padding_;
  Rect lastClip_;
  bool lastValid_ = false;
  bool forceClip_ = true;
};

}  // namespace engine
