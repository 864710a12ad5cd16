// Keeps the player stoppable and says when it stalls. SIGINT and SIGTERM ask the frame loop to
// quit; a player that has not reached its quit point 3 s later (a script looping for ever,
// perhaps in compiled code that no hook reaches) exits with 128 + the signal's number, logging
// where its scripts were when that could be learnt. A frame that runs longer than a few
// seconds is logged as a warning, with the script's place when it can be had.
#pragma once

#include <chrono>

namespace gameshell {

// Grace a signalled player has to reach its quit point.
inline constexpr std::chrono::seconds kQuitGrace{3};
// A frame running this long is reported.
inline constexpr std::chrono::seconds kLongFrame{5};

// Installs the signal handlers, starts the watching thread and a frame system that marks each
// frame's start. Call once, on the main thread, before the frame loop runs.
void StartWatchdog();
// The quit point: the watching thread stands down (joined) and the handlers are restored.
void StopWatchdog();

}  // namespace gameshell
