// The rectangular-mask registration IText and IImage use while their m_textMask is set: the
// widget registers with the nearest active RectMask2D on its object or above, and lets go of
// (and stops being culled by) the one it had when that changes or goes inactive.
#pragma once

#include "engine/object/Handle.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"

template <class Uncull>
void RecalculateMaskClipping(engine::Graphic& g, engine::Handle<engine::RectMask2D>& parentMask,
                             Uncull uncull) {
  engine::RectMask2D* found = g.maskable() && g.gameObject() && g.IsActive()
                                  ? engine::RectMask2D::FindFor(g.transform())
                                  : nullptr;
  engine::RectMask2D* old = parentMask.Get();
  if (old && (found != old || !old->IsActive())) {
    old->RemoveClippable(&g);
    uncull();
  }
  if (found && found->IsActive()) found->AddClippable(&g);
  parentMask = found;
}
