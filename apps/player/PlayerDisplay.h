// The player's display: a window unless --headless (headless when none can be opened), the
// offscreen target when a headless run asks for a screenshot, otherwise nothing drawn.
#pragma once

#include "PlayerOptions.h"

namespace gameshell {

void OpenDisplay(const PlayerOptions& opt);
// Takes a screenshot the run ended too early for, then closes the display. False when the
// screenshot asked for was not written.
bool CloseDisplay();

}  // namespace gameshell
