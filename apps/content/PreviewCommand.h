// The content tool's "preview" command: one layout of a content source drawn headless the
// way the player draws it (the bundles built, the resource manager loading them in the chosen
// language, the offscreen renderer), written as a PNG, optionally with every object outlined
// and its screen rectangle listed so replayed clicks can be aimed.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "shell/settings/AppSettings.h"

// preview SRC --bundle NAME --asset NAME --out FILE.png [--screen WxH] [--lang L] [--outline]
// appDir: the app whose Resources (fonts, texts) the player would use. Prints one line per
// active object with a rectangle (with --outline): "path x y w h" in screen pixels, origin at
// the bottom left as in input scripts. Returns 0 done, 1 failed (bad content, unknown bundle
// or layout, unwritable picture), 2 usage error.
int RunPreviewCommand(const std::vector<std::string>& args, const std::filesystem::path& appDir,
                      const LuaFramework::AppSettings& settings, std::ostream& out,
                      std::ostream& err);
