// The demo app in a test's own folder: its settings and Resources kit copied, and the demo
// content built by the content tool into its packaged content, as the player reads it.
#pragma once

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace gstest {

inline ProcResult BuildDemoApp(const TempDir& app) {
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/gameshell.json", app.path() / "gameshell.json");
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/Resources", app.path() / "Resources",
                        std::filesystem::copy_options::recursive);
  return RunShell(std::string(GS_CONTENT_EXE) + " --app " + app.str() +
                  " build " GS_SOURCE_DIR "/samples/demo " + app.str() + "/StreamingAssets/Res");
}

}  // namespace gstest
