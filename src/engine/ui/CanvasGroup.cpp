/*
 * Holds the alpha and input flags that apply to a subtree and tells the subtree when they change.
 * The setters ignore a value that is already set and otherwise go through Changed, as do enabling
 * and disabling. Nothing is cached below a group: Resolve computes the combined state on request
 * by walking up the parents.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/UISystem.h"

namespace engine {

CanvasGroup::State CanvasGroup::Resolve(const GameObject* go) {
  State s;
  for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    bool stop = false;
    for (const auto& c : t->gameObject()->components()) {
      auto* g = dynamic_cast<const CanvasGroup*>(c.get());
      if (!g || !g->isActiveAndEnabled()) continue;
      s.alpha *= g->alpha_;
      s.interactable = s.interactable && g->interactable_;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts_;
      // Remembered rather than acted on at once, so other groups on the same object still count
      // before the walk stops.
      stop = stop || g->ignoreParentGroups_;
    }
    if (stop) break;
  }
  return s;
}

void CanvasGroup::SetAlpha(float a) {
  // Clamped before the comparison, so setting 1.5 on a group already at 1 changes nothing.
  a = std::clamp(a, 0.0f, 1.0f);
  if (a == alpha_) return;
  alpha_ = a;
  Changed();
}

void CanvasGroup::SetInteractable(bool v) {
  if (v == interactable_) return;
  interactable_ = v;
  Changed();
}

void CanvasGroup::SetBlocksRaycasts(bool v) {
  if (v == blocksRaycasts_) return;
  blocksRaycasts_ = v;
  Changed();
}

void CanvasGroup::SetIgnoreParentGroups(bool v) {
  if (v == ignoreParentGroups_) return;
  ignoreParentGroups_ = v;
  Changed();
}

void CanvasGroup::Changed() {
  UISystem::NoteVisualChange();
  if (!gameObject() || !gameObject()->activeInHierarchy()) return;
  // Handles, not raw pointers, because one behaviour's callback may destroy another; Get is then
  // checked before each call.
  std::vector<Handle<UIBehaviour>> all;
  for (Component* c : gameObject()->GetComponentsInChildren(reflect::TypeOf<UIBehaviour>(), false))
    all.emplace_back(static_cast<UIBehaviour*>(c));
  for (auto& h : all)
    if (UIBehaviour* b = h.Get()) b->OnCanvasGroupChanged();
}

void CanvasGroup::OnEnable() { Changed(); }

void CanvasGroup::OnDisable() { Changed(); }

// The properties are bound to the setters, so writes through reflection are clamped and announced
// like those from C++.
GS_REGISTRATION {
  reflect::ClassBuilder<CanvasGroup>("CanvasGroup")
      .Doc("Alpha, interactability and raycast blocking for a whole subtree")
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::SetAlpha)
      .Serialized()
      .Doc("Multiplies the alpha of every graphic below (groups multiply down the tree)")
      .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::SetInteractable)
      .Serialized()
      .Doc("When off, the selectables below cannot be interacted with")
      .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
      .Serialized()
      .Doc("When off, pointer events pass through the graphics below")
      .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups,
                &CanvasGroup::SetIgnoreParentGroups)
      .Serialized()
      .Doc("Whether the groups above stop counting from here down");
}

}  // namespace engine
