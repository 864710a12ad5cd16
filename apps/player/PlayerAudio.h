// The player's sound: mixed every frame; into the window's audio device unless --headless (a
// warning and no device when none opens), and into --audio-out's WAV file when given.
#pragma once

#include "PlayerOptions.h"

namespace gameshell {

// False (with the reason on stderr) when --audio-out's file cannot be written.
bool OpenAudio(const PlayerOptions& opt);
// Finishes the WAV file; false when writing it failed.
bool CloseAudio();

}  // namespace gameshell
