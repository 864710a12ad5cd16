/*
 * Works out how much space an object wants along one axis by letting the enabled components on it
 * compete. The size getters go through GetProperty, which settles one property at a time. Images
 * offer no layout interface, so ImageProperty supplies their figures at priority 0. Nothing is
 * cached: each call reads the components as they stand.
 */
#include "engine/ui/layout/LayoutUtility.h"

#include <limits>

#include "engine/object/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

enum class Prop { Min, Preferred, Flexible };

// An image asks for its sprite's size (a sliced or tiled one for its borders); it carries no
// layout interface of its own.
float ImageProperty(const Image& img, Prop p, int axis) {
  if (p == Prop::Flexible) return -1;
  if (p == Prop::Min) return 0;
  const Sprite* s = img.activeSprite();
  if (!s) return 0;
  if (img.type() == Image::Type::Sliced || img.type() == Image::Type::Tiled) {
    const float ppu = img.pixelsPerUnit();
    if (!(ppu > 0)) return 0;
    // Borders of 10 and 10 at 2 pixels per unit ask for 10 units.
    return axis == 0 ? (s->border.x + s->border.z) / ppu : (s->border.y + s->border.w) / ppu;
  }
  const Vector2 n = img.NativeSize();
  return axis == 0 ? n.x : n.y;
}

float GetProperty(const RectTransform* rect, Prop p, int axis) {
  if (!rect) return 0;
  float value = 0;
  int best = std::numeric_limits<int>::min();
  auto consider = [&](int priority, float v) {
    // Unset values drop out before priority counts: 50 and 80 at priority 0 beside -1 at priority
    // 1 give 80, while 30 at priority 1 would beat both.
    if (priority < best || v < 0) return;
    if (priority > best) {
      value = v;
      best = priority;
    } else if (v > value) {
      value = v;
    }
  };
  for (const auto& c : rect->gameObject()->components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* e = dynamic_cast<const ILayoutElement*>(c.get())) {
      float v = 0;
      switch (p) {
        case Prop::Min: v = axis == 0 ? e->minWidth() : e->minHeight(); break;
        case Prop::Preferred: v = axis == 0 ? e->preferredWidth() : e->preferredHeight(); break;
        case Prop::Flexible: v = axis == 0 ? e->flexibleWidth() : e->flexibleHeight(); break;
      }
      consider(e->layoutPriority(), v);
    } else if (auto* img = dynamic_cast<const Image*>(c.get())) {
      consider(0, ImageProperty(*img, p, axis));
    }
  }
  return value;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform* rect, int axis) {
  return GetProperty(rect, Prop::Min, axis);
}

float LayoutUtility::GetPreferredSize(const RectTransform* rect, int axis) {
  // Min and preferred may be won by different components: a min of 100 beside a preferred of 60
  // gives 100.
  return std::max(GetProperty(rect, Prop::Min, axis), GetProperty(rect, Prop::Preferred, axis));
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, int axis) {
  return GetProperty(rect, Prop::Flexible, axis);
}

bool LayoutUtility::IgnoresLayout(const GameObject* go) {
  for (const auto& c : go->components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* i = dynamic_cast<const ILayoutIgnorer*>(c.get()); i && i->ignoreLayout()) return true;
  }
  return false;
}

}  // namespace engine
