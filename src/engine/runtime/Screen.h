// Screen size in pixels and the safe area (the part not covered by notches or bars).
#pragma once

#include "engine/math/Math.h"

namespace engine {

class Screen {
 public:
  static int width() { return width_; }
  static int height() { return height_; }
  // Sets the size; a safe area that was never set follows the full screen.
  static void SetSize(int w, int h);
  static Rect safeArea() {
    return safeAreaSet_ ? safeArea_ : Rect{0, 0, float(width_), float(height_)};
  }
  static void SetSafeArea(Rect r) {
    safeArea_ = r;
    safeAreaSet_ = true;
  }
  static float dpi() { return dpi_; }
  static void SetDpi(float d) { dpi_ = d; }
  static void Reset();

 private:
  static inline int width_ = 720;
  static inline int height_ = 1280;
  static inline Rect safeArea_;
  static inline bool safeAreaSet_ = false;
  static inline float dpi_ = 160;
};

}  // namespace engine
