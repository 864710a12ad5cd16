// ClickSound: a sound effect played through the sound manager when its object is clicked (a
// button's click sound, set in the layout beside the button), unless the button is not
// interactable. It adds no listener to the button, so code that resets the button's listeners
// keeps the sound.
#pragma once

#include <string>

#include "engine/object/Component.h"
#include "engine/ui/events/EventHandlers.h"

class ClickSound : public engine::Component, public engine::IPointerClickHandler {
  GS_OBJECT(ClickSound, engine::Component)

 public:
  std::string clipName;  // the bundle holding the clip, as SoundManager.Play takes it
  float volume = 1;

  void OnPointerClick(engine::PointerEventData& e) override;
};
