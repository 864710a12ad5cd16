// RectMask2D: clips the maskable graphics registered with it to its rect (intersected with
// the RectMask2Ds above) and culls the ones entirely outside. Graphics register themselves
// (Graphic::RecalculateClipping); the UI system runs the clipping once per frame, and a frame
// re-culls only what needs it: every graphic when the clip may have changed (the mask or an
// object above it moved or resized, its padding, a mask above enabled or disabled), else
// only the graphics queued because they moved, came into view or just registered.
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

  // A graphic is registered with one mask at a time: adding it here takes it off another.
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
  // Culls the queued clippables, or all of them (handing over the clip rect when it changed)
  // after MarkClipChanged.
  void PerformClipping();
  // A registered graphic moved or resized: re-cull it at the next clipping.
  void QueueCull(Graphic* graphic);
  // The clip may have changed: recompute it and re-cull everything at the next clipping.
  void MarkClipChanged() { forceClip_ = true; }
  // The mask a graphic is registered with (null: none).
  static RectMask2D* ClipperOf(const Graphic* graphic);
  // The nearest enabled, active RectMask2D on t or above it.
  static RectMask2D* FindFor(const Transform* t);
  // Every enabled RectMask2D (the UI system clips through these).
  static const std::vector<RectMask2D*>& Active();
  // The registered graphics not culled now (a moved subtree re-culls these and what comes
  // into view, not everything below it).
  const std::vector<Graphic*>& unculled() const { return unculled_; }
  // Whether the next clipping recomputes the clip and re-culls everything.
  bool clipChangePending() const { return forceClip_; }
  // The clip the last clipping used (what a clipping without a change uses again).
  Rect lastClip(bool* valid) const {
    *valid = lastValid_;
    return lastClip_;
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;

 private:
  void ReclipBelow();
  // Marks the clips below as changed too (masks nested inside intersect with this one).
  void MarkNestedChanged();
  // Keeps unculled_ in step with a registered graphic's cull flag.
  void NoteCulled(Graphic* g, bool culled);
  void ForgetUnculled();
  std::vector<Handle<Graphic>> clippables_;
  std::vector<Graphic*> unculled_;
  std::vector<Handle<Graphic>> pending_;
  Vector4 padding_;
  Rect lastClip_;
  bool lastValid_ = false;
  bool forceClip_ = true;
  friend class Graphic;
};

}  // namespace engine
