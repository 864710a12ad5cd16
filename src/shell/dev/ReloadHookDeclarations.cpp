// The functions a game may define for `gameshell --dev`'s reloads, declared for the API dumps.
// The calls are in LiveReload (OnLayoutReload) and engine/lua's ScriptReload (OnReload): a
// change there changes this text.
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/Bind.h"

namespace {

constexpr const char* kReloadMarkdown =
    R"(Under `gameshell --dev SRC`, a saved change is rebuilt and reloaded into the running game
(guide: "Live reload"). A game may define:

- `OnReload()` in a table a reloaded script defines (a global it assigns, or the module it
  returns): called after the script ran again and its new functions were swapped into the
  table the game holds (its data kept). An error there is logged; the reload stands.
- `OnLayoutReload(panel, bundleName, assetName)`, a global function: called for every panel
  made again from a changed layout (same parent, sibling index, name and active state; the
  old one is destroyed), so a script that filled the panel when it was made can fill the new
  one. `panel` is the new panel's root `GameObject`.
)";

constexpr const char* kReloadLua =
    R"(--- Under gameshell --dev: called for every panel made again from a changed layout, with
--- the new panel's root, the layout's bundle ("ui/start.ab") and its name.
---@param panel GameObject
---@param bundleName string
---@param assetName string
function OnLayoutReload(panel, bundleName, assetName) end
)";

GS_REGISTRATION {
  engine::reflect::DeclareScriptGlobals(
      {"Reload hooks a game may define", kReloadMarkdown, kReloadLua});
}

}  // namespace
