/*
 * Registers the component's one field, soundId, so that layouts can set it and scripts can read
 * it.
 */
#include "shell/input/NoClickSound.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<NoClickSound>("NoClickSound")
      .Doc(
          "A mark on a widget that scripts read to choose its click sound; the shell plays nothing "
          "for it")
      .Field("soundId", &NoClickSound::soundId)
      .Doc("A number set in the layout for the scripts; 0 by default");
}
