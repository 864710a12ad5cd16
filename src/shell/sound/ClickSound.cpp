/*
 * Passes a click on its object to the live SoundManager as a sound effect, and ignores the click
 * while the object's Selectable is not interactable.
 */
#include "shell/sound/ClickSound.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/widgets/Selectable.h"
#include "shell/sound/SoundManager.h"

void ClickSound::OnPointerClick(engine::PointerEventData&) {
  if (auto* s = GetComponent<engine::Selectable>(); s && !s->IsInteractable()) return;
  SoundManager* sound = SoundManager::main.Get();
  // The manager may not exist yet or may be gone, so the click is then silent, as it is without a
  // clip name.
  if (!sound || clipName.empty()) return;
  // Restarted on every click, so quick clicks are each heard.
  sound->Play(clipName, volume, 0, true, false);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ClickSound>("ClickSound")
      .Hidden()
      .Doc("Plays a sound effect through the sound manager when its object is clicked")
      .Field("clipName", &ClickSound::clipName)
      .Doc("The clip's name (its bundle), as SoundManager.Play takes it")
      .Field("volume", &ClickSound::volume)
      .Doc("The clip's own volume, 0..1");
}
