// Base of the interface components: the notifications the UI tree sends down to them (size
// changes, canvas changes, canvas-group changes) on top of the usual component lifecycle.
#pragma once

#include "engine/object/Component.h"

namespace engine {

class RectTransform;

// c as a T when its registered type is T or derives from it; null otherwise. Cheaper than
// dynamic_cast on the per-frame paths (a walk up the registered bases).
template <class T>
T* As(Component* c) {
  return c && c->GetType().IsA(reflect::TypeOf<T>()) ? static_cast<T*>(c) : nullptr;
}
template <class T>
const T* As(const Component* c) {
  return c && c->GetType().IsA(reflect::TypeOf<T>()) ? static_cast<const T*>(c) : nullptr;
}

class UIBehaviour : public Component {
  GS_OBJECT(UIBehaviour, Component)

 public:
  // Enabled and on an active object.
  bool IsActive() const { return isActiveAndEnabled(); }
  // The object's transform as a RectTransform (null when it has a plain Transform).
  RectTransform* rectTransform() const;

  // The rectangle of this object's RectTransform changed size or shape.
  virtual void OnRectTransformDimensionsChange() {}
  // A Canvas above this object appeared, went away or changed how it sorts.
  virtual void OnCanvasHierarchyChanged() {}
  // A CanvasGroup on this object or above changed alpha, interactable or blocksRaycasts.
  virtual void OnCanvasGroupChanged() {}

 protected:
  UIBehaviour() = default;
};

}  // namespace engine
