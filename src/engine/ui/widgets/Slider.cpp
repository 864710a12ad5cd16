/*
 * Keeps a number within a range and shows it by moving the anchors of a fill and a handle
 * rectangle inside their parents. Pointer input is converted to a fraction of the track, then to a
 * value, and passes through Set, which clamps it, redraws and notifies listeners on a change.
 * Before Awake the value is stored raw, since the range may not be loaded yet; OnEnable clamps it.
 * Pressing, selection and tinting are left to Selectable.
 */
#include "engine/ui/widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Image.h"
#include "engine/ui/widgets/ListenerListBinding.h"

namespace engine {

namespace {

// Returns a reference, so UpdateVisuals can assign to the chosen component.
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Rect& r, int axis, bool size) {
  return size ? (axis == 0 ? r.width : r.height) : (axis == 0 ? r.x : r.y);
}

// The slider's own rectangle is refused as a fill or handle: moving its anchors would move the
// whole slider. The result is also null when the parent is not a RectTransform.
RectTransform* ParentRect(RectTransform* r, const Transform* self) {
  if (!r || r == self) return nullptr;
  return dynamic_cast<RectTransform*>(r->parent());
}

}  // namespace

void Slider::SetFillRect(RectTransform* r) {
  fillRect_ = r;
  if (awake()) UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
  handleRect_ = r;
  if (awake()) UpdateVisuals();
}

void Slider::SetDirection(Direction d) {
  if (direction_ == d) return;
  direction_ = d;
  if (awake()) UpdateVisuals();
}

// Set returns without redrawing when the clamped value stays the same, yet the fraction has
// changed, so the visuals are updated separately. With value 5 in 0..10, lowering the minimum to
// -10 keeps 5 but moves it from 0.5 to 0.75. If the value has to move into the new range,
// listeners are told.
void Slider::SetMinValue(float v) {
  if (minValue_ == v) return;
  minValue_ = v;
  if (!awake()) return;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
  if (maxValue_ == v) return;
  maxValue_ = v;
  if (!awake()) return;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
  if (wholeNumbers_ == v) return;
  wholeNumbers_ = v;
  if (!awake()) return;
  Set(value_, true);
  UpdateVisuals();
}

// The bounds are sorted because the minimum may be above the maximum, and std::clamp requires
// ordered limits. Rounding sends halves away from zero, so 2.5 in 0..10 becomes 3.
float Slider::Clamp(float v) const {
  float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
  float c = std::clamp(v, lo, hi);
  return wholeNumbers_ ? std::round(c) : c;
}

// Before Awake the stored value may lie outside the range, so readers get a clamped result while
// the raw one is kept.
float Slider::value() const { return awake() ? value_ : Clamp(value_); }

// The comparison uses the clamped value, so dragging on past an end raises no further events.
// Listeners run last and see the stored value and the visuals already updated.
void Slider::Set(float v, bool notify) {
  if (!awake()) {
    // A layout or a copy sets fields in any order; the range applies once all are in.
    value_ = v;
    return;
  }
  float c = Clamp(v);
  if (c == value_) return;
  value_ = c;
  UpdateVisuals();
  if (notify) onValueChanged_->Invoke(c);
}

// An empty range gives 0 instead of dividing by zero. A reversed range works because both
// differences change sign: from 10 down to 0, a value of 7.5 gives -2.5 / -10 = 0.25.
float Slider::normalizedValue() const {
  if (std::fabs(maxValue_ - minValue_) < 1e-6f) return 0;
  return std::clamp((value() - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  SetValue(minValue_ + (maxValue_ - minValue_) * v);
}

RectTransform* Slider::FillContainer() const { return ParentRect(fillRect_.Get(), transform()); }
RectTransform* Slider::HandleContainer() const {
  return ParentRect(handleRect_.Get(), transform());
}

// Here n is the fraction of the value, and at is its place along the axis, flipped when the
// direction is reversed. At n = 0.25 reversed, the handle sits at 0.75 and the fill spans 0.75 to
// 1. A Filled image instead keeps its full rectangle and receives n, not the flipped position.
void Slider::UpdateVisuals() {
  float n = normalizedValue();
  float at = reverse() ? 1 - n : n;
  int a = axis();
  if (RectTransform* fill = fillRect_.Get(); fill && FillContainer()) {
    Vector2 mn{0, 0}, mx{1, 1};
    Image* img = fill->gameObject()->GetComponent<Image>();
    if (img && img->type() == Image::Type::Filled) {
      img->SetFillAmount(n);
    } else if (reverse()) {
      At(mn, a) = 1 - n;
    } else {
      At(mx, a) = n;
    }
    fill->SetAnchorMin(mn);
    fill->SetAnchorMax(mx);
  }
  if (RectTransform* handle = handleRect_.Get(); handle && HandleContainer()) {
    Vector2 mn{0, 0}, mx{1, 1};
    // Equal anchors pin the handle to one point along the axis, while 0 and 1 on the other axis
    // stretch it across its parent.
    At(mn, a) = At(mx, a) = at;
    handle->SetAnchorMin(mn);
    handle->SetAnchorMax(mx);
  }
}

// Checked again for each drag event, so a slider disabled during a drag stops following the
// pointer.
bool Slider::MayDrag(const PointerEventData& e) const {
  return IsActive() && IsInteractable() && e.button == PointerEventData::InputButton::Left;
}

// The track is the handle's parent, or the fill's when there is no usable handle. A track without
// length is left alone, which also avoids a division by zero.
void Slider::UpdateDrag(Vector2 screenPoint) {
  RectTransform* area = HandleContainer();
  if (!area) area = FillContainer();
  if (!area) return;
  Rect r = area->rect();
  int a = axis();
  float length = At(r, a, true);
  if (length <= 0) return;
  Vector2 local = area->WorldToLocal(Vector3{screenPoint.x, screenPoint.y, 0});
  // Subtracting the rectangle's origin gives the distance from its low edge. With r.x = -100, a
  // width of 200 and no offset, a local x of 50 gives 150 / 200 = 0.75, or 0.25 when reversed.
  Vector2 fromStart{local.x - r.x - offset_.x, local.y - r.y - offset_.y};
  float t = std::clamp(At(fromStart, a) / length, 0.0f, 1.0f);
  SetNormalizedValue(reverse() ? 1 - t : t);
}

// The offset is cleared on each accepted press so that an earlier grab does not shift this one.
// Grabbing the handle leaves the value alone until the pointer is dragged.
void Slider::OnPointerDown(PointerEventData& e) {
  if (!MayDrag(e)) return;
  Selectable::OnPointerDown(e);
  offset_ = {};
  RectTransform* handle = handleRect_.Get();
  Vector3 press{e.position.x, e.position.y, 0};
  if (handle && HandleContainer() && handle->ContainsWorldPoint(press)) {
    // Grabbing the handle keeps it under the finger instead of jumping its centre there.
    offset_ = handle->WorldToLocal(press);
  } else {
    UpdateDrag(e.position);
  }
}

void Slider::OnDrag(PointerEventData& e) {
  if (!MayDrag(e)) return;
  UpdateDrag(e.position);
}

// Without the threshold, small movements adjust the value too.
void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

// The value is clamped directly, not through Set, so bringing a loaded value into range raises no
// event.
void Slider::OnEnable() {
  Selectable::OnEnable();
  value_ = Clamp(value_);
  UpdateVisuals();
}

// The list is also handed out through onValueChangedShared, so it is emptied here in case a holder
// outlives the slider.
void Slider::OnDestroy() { onValueChanged_->RemoveAllListeners(); }

void Slider::OnRectTransformDimensionsChange() {
  if (IsActive()) UpdateVisuals();
}

// A value loaded before its range is not cut to the old limits, because setters only store until
// Awake. The normalized value is not serialized, as it follows from the value and the range.
GS_REGISTRATION {
  RegisterListenerList<Slider::SliderEvent, Slider, float>(
      "SliderEvent", "The listeners a slider calls with its new value when it changes", {"value"});
  reflect::ClassBuilder<Slider::Direction>("Direction")
      .Outer<Slider>()
      .Doc("Which way a slider's value grows along it")
      .Enum("LeftToRight", Slider::Direction::LeftToRight)
      .Enum("RightToLeft", Slider::Direction::RightToLeft)
      .Enum("BottomToTop", Slider::Direction::BottomToTop)
      .Enum("TopToBottom", Slider::Direction::TopToBottom);
  reflect::ClassBuilder<Slider>("Slider")
      .Doc("A value between minValue and maxValue, set by pressing or dragging along the slider")
      .Property("fillRect", &Slider::fillRect, &Slider::SetFillRect)
      .Serialized()
      .Doc("The rectangle stretched from the start to the value")
      .Property("handleRect", &Slider::handleRect, &Slider::SetHandleRect)
      .Serialized()
      .Doc("The rectangle placed at the value")
      .Property("direction", &Slider::direction, &Slider::SetDirection)
      .Serialized()
      .Doc("Which way the value grows along the slider")
      .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
      .Serialized()
      .Doc("The value at the start of the slider")
      .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
      .Serialized()
      .Doc("The value at the end of the slider")
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
      .Serialized()
      .Doc("Whether the value is rounded to whole numbers")
      .Property("value", &Slider::value, &Slider::SetValue)
      .ReachesScripts()
      .Serialized()
      .Doc("The value; setting it clamps (and rounds) it and raises onValueChanged on a change")
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Doc("The value as a fraction of the range (0 when the range is empty)")
      .Property("onValueChanged", &Slider::onValueChangedShared)
      .Doc("Raised with the new value when it changes")
      .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify, {"value"})
      .Doc("Sets the value (clamped, rounded) without raising onValueChanged");
}

}  // namespace engine
