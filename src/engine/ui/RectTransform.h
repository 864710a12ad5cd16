// A Transform that places its object inside the rectangle of its parent: anchors (fractions of
// the parent's rectangle), a pivot, an anchored position and a size delta, like the
// rectangles of the usual UI toolkits. Interface maths is y-up.
//
// localPosition stays the ground truth for where the pivot sits (so Transform maths works
// unchanged); the anchored position is kept across parent size changes, and a script that
// writes localPosition moves the anchored position with it.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/Handle.h"
#include "engine/object/Transform.h"

namespace engine {

class GameObject;

class RectTransform final : public Transform {
  GS_OBJECT(RectTransform, Transform)

 public:
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };

  Vector2 anchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vector2 v);
  Vector2 anchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vector2 v);
  Vector2 pivot() const { return pivot_; }
  void SetPivot(Vector2 v);
  Vector2 sizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vector2 v);
  // The pivot's position relative to the anchor reference point in the parent's rectangle.
  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 v);
  // Lower-left / upper-right corner relative to the lower-left / upper-right anchor.
  Vector2 offsetMin() const;
  void SetOffsetMin(Vector2 v);
  Vector2 offsetMax() const;
  void SetOffsetMax(Vector2 v);

  // The rectangle in local space (the pivot at the origin).
  Rect rect() const { return rect_; }

  // Corners clockwise from the lower-left: local space / world space.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;
  // The axis-aligned bounds of the world corners (for interface canvases: screen pixels,
  // bottom-left origin).
  Rect WorldRect() const;
  // A world point in this rectangle's local plane (z dropped) and back.
  Vector2 WorldToLocal(Vector3 world) const;
  // True when the world point falls inside rect().
  bool ContainsWorldPoint(Vector3 world) const;

  // Sets the size along one axis keeping the anchors (sizeDelta absorbs the difference).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors to one parent edge, inset from it by `inset`, with the given size on that axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // The rectangle of the parent RectTransform (a zero rect without one).
  Rect ParentRect() const;

  // Creates an object carrying a RectTransform, under parent when given (the way the UI
  // code builds its own children).
  static GameObject* CreateUIObject(std::string name, Transform* parent = nullptr);
  // The object's transform as a RectTransform, turning its Transform into one first.
  static RectTransform* Ensure(GameObject* go);

  // How many times this rectangle's size or shape changed (tests, caches).
  uint64_t dimensionsRevision() const { return dimensionsRevision_; }

  // The rectangles that moved, were resized or reparented since the last call (each once,
  // ancestors and descendants both listed when both moved); what lies below each moved with
  // it. Only recorded while tracking is on (the UI system is attached), so nothing piles up
  // in a world without an interface.
  static std::vector<Handle<RectTransform>> TakeMoved();
  static void TrackMoves(bool on);
  // Lists this one as moved (placement caches below it are stale).
  void MarkMoved();

 protected:
  void OnTransformParentChanged() override;
  void OnPlacementChanged() override { MarkMoved(); }

 private:
  // Picks up a localPosition written directly since the last sync. Every read of the
  // anchored position asks, so the usual answer (nothing to pick up) costs no call.
  void Absorb() const {
    if (localPosition.x != synced_.x || localPosition.y != synced_.y) AbsorbMoved();
  }
  void AbsorbMoved() const;
  void ApplyPosition();
  Vector2 AnchorReference(const Rect& parentRect) const;
  Rect ComputeRect(const Rect& parentRect) const;
  // Recomputes the rect from the parent; if it changed, tells the components and children.
  void Refresh();
  void ParentRectChanged(const Rect& oldParent, const Rect& newParent);
  void NotifyDimensionsChanged(const Rect& oldRect);
  // The children a change of this rectangle from o to n can move or resize, into out; false
  // when it may be any of them. Children on the shared anchor keep their place and size when
  // that anchor's point stays, so a list's content growing at its far end visits none.
  bool ChildrenToCarry(const Rect& o, const Rect& n, std::vector<RectTransform*>& out);
  bool OnSharedAnchor(const RectTransform* child) const;
  // This one came under its parent or its anchors changed: the parent looks at it again.
  void NoteAnchorsToParent();

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  mutable Vector2 anchoredPosition_;
  // localPosition.xy as last written by this class; unset (NaN) until placed, so the
  // first placement keeps the position of the Transform this one replaced.
  mutable Vector2 synced_{NAN, NAN};
  Rect rect_{-50, -50, 100, 100};
  uint64_t dimensionsRevision_ = 0;
  bool moveListed_ = false;
  // The anchor most children sit on (anchorMin == anchorMax == it), counted when first
  // needed; the children noted since (new, or with new anchors) may not, and are visited.
  struct ChildAnchors {
    bool known = false;
    int mixedAt = -1;  // too many off it at this child count: visit them all
    Vector2 at;
    std::vector<Handle<RectTransform>> off;
  };
  // Made the first time this one's children are carried by a resize: leaves pay nothing.
  std::unique_ptr<ChildAnchors> childAnchors_;
};

}  // namespace engine
