/*
 * Applies the safe area's left inset to the anchored x in Awake; with no inset nothing moves.
 */
#include "shell/ui/layout/ScreeniPhoneX.h"

#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/RectTransform.h"

void ScreeniPhoneX::Awake() {
  const float xMin = engine::Screen::safeArea().xMin();
  if (xMin <= 0) return;
  auto* rt = dynamic_cast<engine::RectTransform*>(transform());
  if (!rt) return;
  // Pixel values as they are: the inset is not converted to canvas units.
  engine::Vector2 p = rt->anchoredPosition();
  // On a 2340 wide screen with an inset of 132, x = 100 becomes 232 and x = 2000 becomes 1868.
  p.x += p.x < float(engine::Screen::width() / 2) ? xMin : -xMin;
  rt->SetAnchoredPosition(p);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ScreeniPhoneX>("ScreeniPhoneX")
      .Hidden()
      .Doc("Moves a UI element sideways by the safe area's left inset, once when it is created");
}
