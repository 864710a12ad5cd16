// The documentation's pictures drawn by the engine itself: every ease curve as a small plot
// with its name, and a strip of screenshots joined side by side.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime/Result.h"

namespace gameshell::pictures {

// Draws every ease the tween engine knows (by number, 0..35) through the UI and the
// offscreen renderer and writes the PNG.
engine::Result<void> DrawEasePlot(const std::string& outPath);

// Scales each PNG to `height` pixels high (keeping its shape), lines them up left to right
// with a margin around and between them, and writes the PNG.
engine::Result<void> JoinStrip(const std::string& outPath, const std::vector<std::string>& frames,
                               int height);

}  // namespace gameshell::pictures
