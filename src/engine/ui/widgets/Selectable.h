// Selectable: the base of the interactive widgets. It follows the pointer (inside, pressed),
// the selection and whether it can be interacted with (its own flag and the CanvasGroups
// above), and shows that state by tinting its target graphic.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
  Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
  Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
  Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;  // unscaled seconds
  bool operator==(const ColorBlock&) const = default;
};

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  GS_OBJECT(Selectable, UIBehaviour)

 public:
  enum class Transition { None = 0, ColorTint = 1 };
  enum class SelectionState { Normal = 0, Highlighted, Pressed, Selected, Disabled };

  bool interactable() const { return interactable_; }
  void SetInteractable(bool v);
  // The widget's own flag and every CanvasGroup above that does not allow interaction.
  bool IsInteractable() const;

  // The graphic tinted by the state (defaults to a graphic on the same object).
  Graphic* targetGraphic() const { return targetGraphic_.Get(); }
  void SetTargetGraphic(Graphic* g);
  Transition transition() const { return transition_; }
  void SetTransition(Transition t);
  const ColorBlock& colors() const { return colors_; }
  void SetColors(const ColorBlock& c);

  SelectionState currentSelectionState() const;
  // The tint now applied to the target graphic (it fades toward the state's colour).
  Color currentTint() const { return tint_; }

  // Makes this the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;

 protected:
  Selectable() = default;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnCanvasGroupChanged() override;

  // Shows a state; instant skips the fade.
  virtual void DoStateTransition(SelectionState state, bool instant);
  void EvaluateAndTransitionToSelectionState();
  // True once Awake ran: setters before that (a layout being built, a copy) only store.
  bool awake() const { return awake_; }

  bool isPointerInside_ = false;
  bool isPointerDown_ = false;
  bool hasSelection_ = false;

 private:
  void ApplyTint(Color c);
  static void ApplyTintTo(Graphic* g, Color c);

  bool interactable_ = true;
  Handle<Graphic> targetGraphic_;
  Transition transition_ = Transition::ColorTint;
  ColorBlock colors_;
  bool awake_ = false;
  Color tint_{1, 1, 1, 1};
  Color fadeFrom_{1, 1, 1, 1};
  Color fadeTo_{1, 1, 1, 1};
  double fadeStart_ = 0;
  float fadeLength_ = 0;
  bool fading_ = false;
};

}  // namespace engine
