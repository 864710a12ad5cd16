/*
 * Moves a content rectangle behind a view by changing its anchored position. UpdateBounds caches
 * the view and content boxes in the view's local space, and CalculateOffset reads those caches to
 * tell how far a move would leave a gap at an edge. Drags and the wheel move the content at once;
 * LateUpdate then applies spring and inertia, measures the drag's velocity and raises
 * onValueChanged if anything moved or resized. The caches hold only for the content's current
 * position, so they must be refreshed before an offset is calculated.
 */
#include "engine/ui/widgets/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/runtime/Time.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/widgets/ListenerListBinding.h"

namespace engine {

namespace {

float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// How far content pulled `over` units past an edge appears to move: less and less the
// further it is pulled, never more than the view's size.
float RubberDelta(float over, float viewSize) {
  // Without a view size there is nothing to scale by, and the division below would fail.
  if (viewSize <= 0) return over;
  // A pull of 100 in a view of 200 gives k = 1.275 and moves the content about 43; the sign of the
  // pull is put back at the end.
  float k = std::fabs(over) * 0.55f / viewSize + 1;
  return (1 - 1 / k) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

// A critically damped spring toward target that arrives in about smoothTime seconds without
// overshooting; velocity carries over between frames.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // The floor keeps an elasticity of zero from dividing by zero.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  // A polynomial approximation of exp(-x), the decay of the spring over this frame.
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  // From 0 toward 100 with no velocity, a smoothTime of 0.1 and a dt of 0.02, decay is about 0.67
  // and the first step lands near 6.2.
  float out = target + (change + temp) * decay;
  // Never pass the target.
  if ((target - current > 0) == (out > target)) {
    // Snaps to the target and leaves no velocity to carry on past it.
    out = target;
    velocity = dt > 0 ? (out - target) / dt : 0;
  }
  return out;
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport_.Get()) return v;
  return rectTransform();
}

ScrollRect::Bounds ScrollRect::ContentBoundsInView() const {
  RectTransform* view = viewRect();
  RectTransform* c = content_.Get();
  Bounds b;
  if (!view || !c) return b;
  // All four corners are converted, so rotated or scaled content yields the box that encloses it.
  auto corners = c->GetWorldCorners();
  b.min = b.max = view->WorldToLocal(corners[0]);
  for (const Vector3& w : corners) {
    Vector2 p = view->WorldToLocal(w);
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  }
  return b;
}

// Const, yet it writes the cached boxes, so that getters such as NormalizedPosition can refresh
// them before reading.
void ScrollRect::UpdateBounds() const {
  RectTransform* view = viewRect();
  if (!view) return;
  Rect r = view->rect();
  viewBounds_ = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
  if (!content_.Get()) {
    contentBounds_ = {};
    return;
  }
  Bounds b = ContentBoundsInView();
  // Content smaller than the view scrolls as if it were the view's size, sitting where its
  // pivot puts it: a short list anchored at the top stays at the top.
  Vector2 pivot = content_->pivot();
  for (int a = 0; a < 2; ++a) {
    float excess = At(viewBounds_.size(), a) - At(b.size(), a);
    if (excess > 0) {
      // In a view spanning 0 to 300, content at 200 to 300 with a pivot of 1 has an excess of 200:
      // its center of 250 moves to 150 and the box becomes 0 to 300.
      float center = (At(b.min, a) + At(b.max, a)) / 2 - excess * (At(pivot, a) - 0.5f);
      float half = At(viewBounds_.size(), a) / 2;
      At(b.min, a) = center - half;
      At(b.max, a) = center + half;
    }
  }
  contentBounds_ = b;
}

// Returns the correction that closes the gap left if the content moved by delta from its cached
// place; zero on an axis with no gap or no scrolling.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Vector2 mn = contentBounds_.min, mx = contentBounds_.max;
  if (horizontal) {
    mn.x += delta.x;
    mx.x += delta.x;
    // Negative when the content's left edge lies inside the view. The small tolerances below keep
    // rounding noise from counting as a gap.
    float toLeft = viewBounds_.min.x - mn.x;
    float toRight = viewBounds_.max.x - mx.x;
    if (toLeft < -0.001f)
      offset.x = toLeft;
    else if (toRight > 0.001f)
      offset.x = toRight;
  }
  if (vertical) {
    mn.y += delta.y;
    mx.y += delta.y;
    // With a view of 0 to 200, content at -250 to 250 moved by -80 has its top at 170, so the
    // offset is 30.
    float toTop = viewBounds_.max.y - mx.y;
    float toBottom = viewBounds_.min.y - mn.y;
    // The top edge wins: a list is read from its top.
    if (toTop > 0.001f)
      offset.y = toTop;
    else if (toBottom < -0.001f)
      offset.y = toBottom;
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content_.Get();
  if (!c) return;
  Vector2 now = c->anchoredPosition();
  // A locked axis keeps its present position, whatever the caller worked out for it.
  if (!horizontal) p.x = now.x;
  if (!vertical) p.y = now.y;
  if (p == now) return;
  c->SetAnchoredPosition(p);
  UpdateBounds();
}

bool ScrollRect::ScreenToView(Vector2 screen, Vector2& local) const {
  RectTransform* view = viewRect();
  if (!view) return false;
  local = view->WorldToLocal(Vector3{screen.x, screen.y, 0});
  // A point that does not convert to finite numbers is reported as a failure, so the drag handlers
  // leave the content alone and no NaN reaches its position.
  return std::isfinite(local.x) && std::isfinite(local.y);
}

float ScrollRect::NormalizedPosition(int axis) const {
  UpdateBounds();
  float contentSize = At(contentBounds_.size(), axis);
  float viewSize = At(viewBounds_.size(), axis);
  float viewMin = At(viewBounds_.min, axis), contentMin = At(contentBounds_.min, axis);
  // With nothing hidden the ratio below would divide by about zero, so the answer is one end or
  // the other.
  if (contentSize <= viewSize + 1e-4f) return viewMin > contentMin + 1e-4f ? 1.0f : 0.0f;
  // A view of 200 over content of 500 hides 300: content starting 300 below the view's bottom
  // gives 1, the top.
  return (viewMin - contentMin) / (contentSize - viewSize);
}

void ScrollRect::SetNormalizedPosition(float v, int axis) {
  RectTransform* c = content_.Get();
  if (!c) return;
  // Content sized by a layout this frame must have its size before it can be placed.
  UISystem::RebuildLayouts();
  UpdateBounds();
  float hidden = At(contentBounds_.size(), axis) - At(viewBounds_.size(), axis);
  // With 300 hidden, a v of 0.25 puts the content's lower edge 75 before the view's.
  float wantedMin = At(viewBounds_.min, axis) - v * hidden;
  float delta = wantedMin - At(contentBounds_.min, axis);
  if (std::fabs(delta) > 0.01f) {
    Vector2 p = c->anchoredPosition();
    At(p, axis) += delta;
    // Set directly and not through SetContentAnchoredPosition, so this can also place an axis that
    // horizontal or vertical locks.
    c->SetAnchoredPosition(p);
    // Inertia left from an earlier drag would otherwise carry the content away from the place just
    // asked for.
    At(velocity_, axis) = 0;
    UpdateBounds();
  }
}

Vector2 ScrollRect::normalizedPosition() const {
  return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(Vector2 v) {
  SetNormalizedPosition(v.x, 0);
  SetNormalizedPosition(v.y, 1);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  // Stops content that is still gliding as soon as it is pressed, before any drag begins.
  velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left || !IsActive() || !content_.Get()) return;
  UpdateBounds();
  if (!ScreenToView(e.position, pointerStartLocal_)) return;
  // Together with the pointer's start this anchors the whole drag: OnDrag measures from both each
  // time, so errors do not add up from event to event.
  contentStartPosition_ = content_->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != PointerEventData::InputButton::Left || !IsActive() ||
      !content_.Get())
    return;
  Vector2 local;
  if (!ScreenToView(e.position, local)) return;
  UpdateBounds();
  Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
  // The cached bounds describe the content where it is now, so the move is given relative to the
  // current position, not to the drag's start.
  Vector2 offset = CalculateOffset(position - content_->anchoredPosition());
  position = position + offset;
  // At this point the position is held at the edge. Elastic gives part of the pull back: an offset
  // of 30 in a view of 200 leaves the content about 15 past the edge.
  if (movementType == MovementType::Elastic) {
    // Pulled past an edge, the content follows the finger less and less.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  // The velocity measured during the drag is kept, and LateUpdate carries it on as inertia.
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!IsActive() || !content_.Get()) return;
  UpdateBounds();
  // Turning the wheel away from the user shows what is above: the content moves down.
  Vector2 d{e.scrollDelta.x, -e.scrollDelta.y};
  // A view that scrolls one way takes the stronger of the two wheel directions, so a sideways
  // wheel can still drive a vertical list: (3, -1) becomes (0, 3).
  if (vertical && !horizontal) {
    if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    d.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    d.y = 0;
  }
  // Makes the spring softer in the next LateUpdate, which then clears the flag.
  if (e.IsScrolling()) scrolling_ = true;
  Vector2 position = content_->anchoredPosition() + d * scrollSensitivity;
  // Only Clamped is corrected here; Elastic content may pass the edge and is drawn back by
  // LateUpdate.
  if (movementType == MovementType::Clamped)
    position = position + CalculateOffset(position - content_->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEnable() {
  UpdateBounds();
  // Records the starting state, so that being enabled does not by itself count as a move and raise
  // onValueChanged.
  prevViewBounds_ = viewBounds_;
  prevContentBounds_ = contentBounds_;
  prevPosition_ = content_.Get() ? content_->anchoredPosition() : Vector2{};
  hasPrev_ = true;
}

void ScrollRect::OnDisable() {
  dragging_ = false;
  scrolling_ = false;
  velocity_ = {};
}

void ScrollRect::OnDestroy() { onValueChanged_->RemoveAllListeners(); }

void ScrollRect::LateUpdate() {
  RectTransform* c = content_.Get();
  if (!c) return;
  UpdateBounds();
  float dt = Time::unscaledDeltaTime();
  // With no extra move, this is how far the content already sits past an edge.
  Vector2 offset = CalculateOffset({});
  if (dt > 0 && !dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
    Vector2 position = c->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
      float& v = At(velocity_, a);
      if (movementType == MovementType::Elastic && At(offset, a) != 0) {
        float smoothTime = scrolling_ ? elasticity * 3 : elasticity;
        float now = At(position, a);
        // The spring works per axis and aims at the edge itself; an axis that is not past its edge
        // falls through to inertia.
        At(position, a) = SmoothDamp(now, now + At(offset, a), v, smoothTime, dt);
        if (std::fabs(v) < 1) v = 0;
      } else if (inertia) {
        // Raising the rate to dt makes the slowdown independent of frame rate: a rate of 0.25
        // leaves half the speed after 0.5 seconds and a quarter after one.
        v *= std::pow(decelerationRate, dt);
        // Ends the glide below one unit per second, since the decay alone would only creep toward
        // zero.
        if (std::fabs(v) < 1) v = 0;
        At(position, a) += v * dt;
      } else {
        v = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      // Inertia may have carried the content past an edge, so the whole step is checked again
      // before it is applied.
      offset = CalculateOffset(position - c->anchoredPosition());
      position = position + offset;
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0) {
    // Relies on prevPosition_ still holding the last frame's value, so it must come before the
    // update below.
    Vector2 measured = (c->anchoredPosition() - prevPosition_) / dt;
    // Blends in part of the new speed to smooth out jitter: at a dt of 0.02, going from 0 to a
    // measured 500 gives 100. From 0.1 seconds up the measurement is taken whole.
    float t = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + (measured - velocity_) * t;
  }
  if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
      c->anchoredPosition() != prevPosition_) {
    // Stored before the listeners run, so content moved by a listener differs from the record and
    // is reported on the next frame.
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    prevPosition_ = c->anchoredPosition();
    hasPrev_ = true;
    onValueChanged_->Invoke(normalizedPosition());
  }
  scrolling_ = false;
}

// SetNormalizedPosition is overloaded, so the registration needs a cast to choose the version that
// takes a Vector2.
GS_REGISTRATION {
  RegisterListenerList<ScrollRect::ScrollRectEvent, ScrollRect, Vector2>(
      "ScrollRectEvent", "The listeners a scroll view calls with its position when it moves",
      {"normalizedPosition"});
  reflect::ClassBuilder<ScrollRect::MovementType>("MovementType")
      .Outer<ScrollRect>()
      .Doc("What content pulled past an edge does: moves freely, springs back, or is held")
      .Enum("Unrestricted", ScrollRect::MovementType::Unrestricted)
      .Enum("Elastic", ScrollRect::MovementType::Elastic)
      .Enum("Clamped", ScrollRect::MovementType::Clamped);
  reflect::ClassBuilder<ScrollRect>("ScrollRect")
      .Doc("A scroll view: drags move its content inside the viewport, with inertia after")
      .Property("content", &ScrollRect::content, &ScrollRect::SetContent)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The rectangle that scrolls")
      .Property("viewport", &ScrollRect::viewport, &ScrollRect::SetViewport)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The visible area; the scroll view's own rectangle when unset")
      .Field("horizontal", &ScrollRect::horizontal)
      .Doc("Whether the content scrolls sideways")
      .Field("vertical", &ScrollRect::vertical)
      .Doc("Whether the content scrolls up and down")
      .Field("movementType", &ScrollRect::movementType)
      .Doc("What content pulled past an edge does")
      .Field("elasticity", &ScrollRect::elasticity)
      .Doc("Seconds the spring takes to bring Elastic content back")
      .Field("inertia", &ScrollRect::inertia)
      .Doc("Whether released content keeps moving and slows down")
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Doc("The part of the velocity kept after one second of inertia")
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Doc("Canvas units the content moves per wheel step")
      .Property("velocity", &ScrollRect::velocity, &ScrollRect::SetVelocity)
      .Doc("Canvas units per second, as measured while dragging and decaying after")
      .Property("normalizedPosition", &ScrollRect::normalizedPosition,
                static_cast<void (ScrollRect::*)(Vector2)>(&ScrollRect::SetNormalizedPosition))
      .ReachesScripts()
      .Doc("Where the view sits over the content, 0..1 per axis (0: left / bottom)")
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::SetHorizontalNormalizedPosition)
      .ReachesScripts()
      .Doc("The horizontal part of normalizedPosition (0: left)")
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::SetVerticalNormalizedPosition)
      .ReachesScripts()
      .Doc("The vertical part of normalizedPosition (0: bottom)")
      .Property("onValueChanged", &ScrollRect::onValueChangedShared)
      .Doc("Raised with normalizedPosition when the content or the view moved or resized")
      .Method("StopMovement", &ScrollRect::StopMovement)
      .Doc("Stops the inertia: the velocity becomes zero");
}

}  // namespace engine
