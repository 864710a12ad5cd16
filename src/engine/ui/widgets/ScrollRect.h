// ScrollRect: a scroll view. Dragging moves its content inside the viewport; released, the
// content keeps moving with inertia and, when it was pulled past an edge, springs back
// (Elastic) or is held at the edge (Clamped). The normalized position is where the view
// sits over the content, 0..1 per axis (0: left / bottom).
#pragma once

#include <memory>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/events/EventHandlers.h"
#include "engine/ui/widgets/ListenerList.h"

namespace engine {

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  GS_OBJECT(ScrollRect, UIBehaviour)

 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  class ScrollRectEvent : public ListenerList<Vector2> {};

  ScrollRect() = default;

  RectTransform* content() const { return content_.Get(); }
  void SetContent(RectTransform* r) { content_ = r; }
  // The visible area; the scroll view's own rectangle when unset.
  RectTransform* viewport() const { return viewport_.Get(); }
  void SetViewport(RectTransform* r) { viewport_ = r; }

  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds the spring takes to bring the content back
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  float scrollSensitivity = 1;      // canvas units per wheel step

  // Canvas units per second, as measured while dragging and decaying after.
  Vector2 velocity() const { return velocity_; }
  void SetVelocity(Vector2 v) { velocity_ = v; }
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }
  // The content's anchored position was moved by delta without it moving on screen (its
  // pivot changed): a drag in progress and the measured velocity carry on from there.
  void ContentAnchorShifted(Vector2 delta) {
    contentStartPosition_ = contentStartPosition_ + delta;
    prevPosition_ = prevPosition_ + delta;
  }

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 v);
  float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
  float verticalNormalizedPosition() const { return NormalizedPosition(1); }
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

  // Raised with the normalized position whenever the content or the view moved or resized
  // (checked once per frame).
  ScrollRectEvent& onValueChanged() { return *onValueChanged_; }
  const std::shared_ptr<ScrollRectEvent>& onValueChangedShared() const { return onValueChanged_; }

  // Drag handling, public so a scroll view nested in another can pass drags on.
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  struct Bounds {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
    bool operator==(const Bounds&) const = default;
  };

  RectTransform* viewRect() const;
  // The view's and the content's rectangles in the view's local space; content smaller
  // than the view counts as the view's size, placed by the content's pivot.
  void UpdateBounds() const;
  Bounds ContentBoundsInView() const;
  // How far the content must move (after moving by delta) to sit inside the view again.
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentAnchoredPosition(Vector2 p);
  float NormalizedPosition(int axis) const;
  void SetNormalizedPosition(float v, int axis);
  bool ScreenToView(Vector2 screen, Vector2& local) const;

  Handle<RectTransform> content_, viewport_;
  Vector2 velocity_;
  bool dragging_ = false;
  bool scrolling_ = false;
  Vector2 pointerStartLocal_;
  Vector2 contentStartPosition_;
  mutable Bounds viewBounds_, contentBounds_;
  Bounds prevViewBounds_, prevContentBounds_;
  Vector2 prevPosition_;
  bool hasPrev_ = false;
  std::shared_ptr<ScrollRectEvent> onValueChanged_ = std::make_shared<ScrollRectEvent>();
};

}  // namespace engine
