// Slider: a value between minValue and maxValue, set by pressing or dragging along the
// slider, shown by stretching fillRect and placing handleRect.
#pragma once

#include <memory>

#include "engine/ui/RectTransform.h"
#include "engine/ui/widgets/ListenerList.h"
#include "engine/ui/widgets/Selectable.h"

namespace engine {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
  GS_OBJECT(Slider, Selectable)

 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  class SliderEvent : public ListenerList<float> {};

  Slider() = default;

  RectTransform* fillRect() const { return fillRect_.Get(); }
  void SetFillRect(RectTransform* r);
  RectTransform* handleRect() const { return handleRect_.Get(); }
  void SetHandleRect(RectTransform* r);
  Direction direction() const { return direction_; }
  void SetDirection(Direction d);

  float minValue() const { return minValue_; }
  void SetMinValue(float v);
  float maxValue() const { return maxValue_; }
  void SetMaxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void SetWholeNumbers(bool v);

  float value() const;
  // Clamped (and rounded with wholeNumbers); raises onValueChanged when it changed.
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  // The value as a fraction of the range (0 when the range is empty).
  float normalizedValue() const;
  void SetNormalizedValue(float v);

  SliderEvent& onValueChanged() { return *onValueChanged_; }
  const std::shared_ptr<SliderEvent>& onValueChangedShared() const { return onValueChanged_; }

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

 protected:
  void OnEnable() override;
  void OnDestroy() override;
  void OnRectTransformDimensionsChange() override;

 private:
  bool reverse() const {
    return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
  }
  int axis() const {
    return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
  }
  float Clamp(float v) const;
  void Set(float v, bool notify);
  bool MayDrag(const PointerEventData& e) const;
  void UpdateDrag(Vector2 screenPoint);
  void UpdateVisuals();
  // The parents the fill and the handle move inside (null when the part is missing or is
  // the slider itself).
  RectTransform* FillContainer() const;
  RectTransform* HandleContainer() const;

  Handle<RectTransform> fillRect_, handleRect_;
  Direction direction_ = Direction::LeftToRight;
  float minValue_ = 0, maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
  Vector2 offset_;  // where on the handle the press grabbed it
  std::shared_ptr<SliderEvent> onValueChanged_ = std::make_shared<SliderEvent>();
};

}  // namespace engine
