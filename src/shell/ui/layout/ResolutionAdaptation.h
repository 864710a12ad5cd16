// ResolutionAdaptation: moves a UI element vertically on screens taller than the 720 × 1280
// reference shape, so it clears a notch at the top (or keeps its distance to the bottom).
#pragma once

#include <cstdint>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class RectTransform;
}

class ResolutionAdaptation : public engine::Component {
  GS_OBJECT(ResolutionAdaptation, engine::Component)

 public:
  enum class Alignment : int32_t {
    None = 0,
    Up = 1,
    UpToCenter = 2,
    CenterToUp = 3,
    CenterToDown = 4,
    DownToCenter = 5,
    Down = 6,
  };

  static constexpr int referenceWidth = 720;
  static constexpr int referenceHeight = 1280;
  // Take the top inset from the screen's shape instead of the safe area (the native layer
  // reports such screens). Once set it stays set.
  static inline bool IsSafeAreaTop = false;

  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  Alignment alignment = Alignment::None;

  // Runs the adaptation again; the shift always starts from the position at creation.
  void UpdateAdaptation();

  engine::Vector2 srcPos() const { return m_srcPos; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Setting();

  engine::Vector2 m_srcPos;
  engine::Handle<engine::RectTransform> m_selfTrans;
};
