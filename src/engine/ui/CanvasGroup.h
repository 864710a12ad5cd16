// CanvasGroup: alpha, interactability and raycast blocking for a whole subtree. Groups
// multiply alpha down the tree and AND their flags, unless one ignores its parents' groups.
#pragma once

#include "engine/ui/UIBehaviour.h"

namespace engine {

class GameObject;

class CanvasGroup final : public UIBehaviour {
  GS_OBJECT(CanvasGroup, UIBehaviour)

 public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a);
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v);
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool v);
  bool ignoreParentGroups() const { return ignoreParentGroups_; }
  void SetIgnoreParentGroups(bool v);

  // What the enabled groups on go and above it add up to.
  struct State {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
  };
  static State Resolve(const GameObject* go);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Changed();
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
};

}  // namespace engine
