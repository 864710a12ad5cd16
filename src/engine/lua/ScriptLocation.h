// Where the scripts of the live Lua machines are running, asked for from any thread (a
// watchdog looking at a main thread that has stopped answering). The answer comes from a
// one-shot debug hook, so only interpreted code gives one: LuaJIT's compiled code never calls
// hooks, and whoever asks must not wait for it.
#pragma once

#include <string>

struct lua_State;

namespace engine::lua {

// Any thread: every live machine notes its traceback at its next interpreted instructions.
// Forgets the location noted before.
void RequestScriptLocation();
// Any thread: the traceback noted since the last request; empty when none was noted yet.
std::string ScriptLocation();

// The machines' own bookkeeping (LuaState): a machine is added once made and removed before
// it is closed, so a request never touches a closed one.
void AddLiveMachine(lua_State* L);
void RemoveLiveMachine(lua_State* L);

}  // namespace engine::lua
