// Running a changed script again inside a machine that already ran it, for development runs:
// what the new version defines is swapped into the tables the game holds, so the game goes on
// with its state and the new code.
#pragma once

#include <string>
#include <string_view>

#include "engine/runtime/Result.h"

namespace engine::lua {

class LuaState;

// Whether the machine has loaded the script (by the loader's name, "View/StartPanel"): a
// script it never ran is not run by a reload either; the game loads the new text when it asks.
bool ScriptWasLoaded(const LuaState& state, const std::string& script);

// Runs text as the new version of script and merges what it made into the live machine:
// - tables it assigns to globals, or returns as a module that `require` holds, are merged
//   into the tables already there: functions are replaced, data the game holds (numbers,
//   strings, tables, everything but functions) is kept, keys that are new are taken;
// - globals that are functions are replaced; other globals keep their values, new ones are
//   taken;
// - the new functions' upvalues that name a merged table are pointed at the live table.
// Then every merged table that has a function OnReload gets it called, with no arguments
// (an error there is logged with its traceback; the reload stands).
// A syntax error or an error while the chunk runs changes nothing and is returned.
Result<void> ReloadScript(LuaState& state, const std::string& script, std::string_view text);

}  // namespace engine::lua
