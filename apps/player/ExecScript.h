// `gameshell --exec FILE.lua`: boots the managers as the entry component does, runs FILE on
// the started Lua machine, then runs frames until the script quits or the limits end.
#pragma once

#include "PlayerOptions.h"

namespace gameshell {

// The process exit code: 0, or 1 when FILE cannot be read or its main chunk raised.
int RunExecScript(const PlayerOptions& opt);

}  // namespace gameshell
