// Records how long each frame worked (from its start to the end of drawing, before it
// waits for the next), for measuring start-up and loading from outside the process.
#pragma once

#include <string>

namespace gameshell {

// Starts recording: a system at the end of the render phase notes every frame.
void RecordFrameTimes();
// Writes one line per frame: its start as Unix time in seconds, then its work in ms. False
// when the file cannot be written.
bool WriteFrameTimes(const std::string& path);

}  // namespace gameshell
