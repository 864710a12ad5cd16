#include "engine/lua/ScriptReload.h"

#include <algorithm>
#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"

namespace engine::lua {

namespace {

// Called with (chunk, module key or nil); returns nil or the chunk's error, then the errors of
// the OnReload hooks joined by newlines. The chunk runs with globals of its own whose reads
// fall through to the game's, so nothing of the game changes until it has run to the end.
constexpr const char* kMerge = R"lua(
local G, pairs, type, rawget, rawset = _G, pairs, type, rawget, rawset
local getupvalue, setupvalue, traceback = debug.getupvalue, debug.setupvalue, debug.traceback
return function(chunk, key)
  -- Plain tables the chunk reads from the game's globals are seen through stand-ins, so
  -- `function Game.Foo()` of a run that fails touches nothing; a run that ends merges them.
  local standIns, liveOf = {}, {}
  local env = setmetatable({}, {__index = function(_, k)
    local v = G[k]
    if type(v) ~= "table" or getmetatable(v) ~= nil or v == G or v == package then return v end
    local s = standIns[v]
    if not s then
      s = setmetatable({}, {__index = v})
      standIns[v], liveOf[s] = s, v
    end
    return s
  end})
  setfenv(chunk, env)
  local ok, ret = xpcall(function() return chunk(key) end, traceback)
  if not ok then return tostring(ret) end
  local live, placed, roots, rooted = {}, {}, {}, {}
  local function root(t)
    if not rooted[t] then
      rooted[t] = true
      roots[#roots + 1] = t
    end
  end
  local function merge(old, new)
    live[new] = old
    for k, v in pairs(new) do
      local o = rawget(old, k)
      if type(v) == "function" then
        rawset(old, k, v)
        placed[#placed + 1] = v
      elseif type(v) == "table" and type(o) == "table" then
        if not live[v] then merge(o, v) end
      elseif o == nil then
        rawset(old, k, v)
      end
    end
  end
  local function take(old, new)
    if type(new) == "table" and live[new] then return live[new] end
    if type(new) == "table" and type(old) == "table" and old ~= new then
      merge(old, new)
      root(old)
      return old
    end
    if type(new) == "function" then
      placed[#placed + 1] = new
      return new
    end
    if old == nil then return new end
    return old
  end
  for s, v in pairs(liveOf) do
    merge(v, s)
    root(v)
  end
  local names = {}
  for k in pairs(env) do names[#names + 1] = k end
  for _, k in ipairs(names) do G[k] = take(G[k], rawget(env, k)) end
  if key ~= nil and ret ~= nil then package.loaded[key] = take(package.loaded[key], ret) end
  -- The new functions, and the local functions they reach, still name the chunk's own
  -- tables through their upvalues: pointed at the live ones.
  local seen, i = {}, 1
  while placed[i] do
    local f = placed[i]
    i = i + 1
    if not seen[f] then
      seen[f] = true
      for u = 1, 255 do
        local n, v = getupvalue(f, u)
        if n == nil then break end
        if type(v) == "table" and live[v] then
          setupvalue(f, u, live[v])
        elseif type(v) == "function" and not seen[v] then
          placed[#placed + 1] = v
        end
      end
    end
  end
  -- From now on what the chunk's functions write to globals is the game's.
  for _, k in ipairs(names) do rawset(env, k, nil) end
  setmetatable(env, {__index = G, __newindex = G})
  local errors = {}
  for _, t in ipairs(roots) do
    local hook = rawget(t, "OnReload")
    if type(hook) == "function" then
      local hookOk, err = xpcall(hook, traceback)
      if not hookOk then errors[#errors + 1] = tostring(err) end
    end
  end
  return nil, table.concat(errors, "\n")
end
)lua";

// Only the address matters: it is a registry key that no other code can hold by accident. The
// value is not read.
char mergeKey;

// Pushes the merge function, made once per machine.
bool PushMerge(lua_State* L, std::string* error) {
  // On success exactly one value, the function, is left on the stack; on failure the stack is as
  // it was and error is filled.
  lua_pushlightuserdata(L, &mergeKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  // Running the loaded chunk does not merge anything: it returns the function that does. A failed
  // load and a failed run both leave their message on top, so one branch handles both.
  if (luaL_loadbuffer(L, kMerge, std::char_traits<char>::length(kMerge), "=reload") != 0 ||
      lua_pcall(L, 0, 1, 0) != 0) {
    *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the reload code does not load";
    lua_pop(L, 1);
    return false;
  }
  // The rawset pops the key and the value, so a copy is stored and the original stays on top for
  // the caller.
  lua_pushlightuserdata(L, &mergeKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return true;
}

}  // namespace

// Names are compared exactly: "View.StartPanel" does not match a script loaded as
// "View/StartPanel".
bool ScriptWasLoaded(const LuaState& state, const std::string& script) {
  const auto& loaded = state.scriptsLoaded();
  return std::find(loaded.begin(), loaded.end(), script) != loaded.end();
}

// The stack grows to merge function, chunk, key, which is the order the call needs. Each return
// after top is taken restores that height, so the caller's stack is unchanged.
Result<void> ReloadScript(LuaState& state, const std::string& script, std::string_view text) {
  lua_State* L = state.L();
  const int top = lua_gettop(L);
  std::string error;
  if (!PushMerge(L, &error)) {
    lua_settop(L, top);
    return Result<void>::Fail(error);
  }
  // The leading "@" tells Lua the chunk name is a file name, so messages and tracebacks show the
  // script's name.
  const std::string chunkName = "@" + script;
  if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) {
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot load " + script;
    lua_settop(L, top);
    return Result<void>::Fail(error);
  }
  // The key `require` keeps the module under: the script's name with dots, or as written.
  std::string dotted = script;
  // "View/StartPanel" becomes "View.StartPanel".
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_remove(L, -2);
  const char* key = nullptr;
  // The dotted form is tried first and the first entry that is not nil wins. key points into
  // dotted or script, which both outlive its use.
  for (const std::string* k : {static_cast<const std::string*>(&dotted), &script}) {
    lua_getfield(L, -1, k->c_str());
    const bool held = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (held) {
      key = k->c_str();
      break;
    }
  }
  // With the loaded table gone the chunk is on top again, so the key lands right above it.
  lua_pop(L, 1);
  // With a nil key the chunk still runs and its globals are merged, but what it returns is
  // dropped.
  if (key)
    lua_pushstring(L, key);
  else
    lua_pushnil(L);
  // Errors of the chunk are caught inside the merge function and come back as its first result;
  // this branch handles an error raised by the merge function itself.
  if (lua_pcall(L, 2, 2, 0) != 0) {
    error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "the reload failed";
    lua_settop(L, top);
    return Result<void>::Fail(error);
  }
  // On a chunk error the single returned message is padded to two results, so it sits at -2 with
  // nil above it.
  if (!lua_isnil(L, -2)) {
    error = lua_tostring(L, -2) ? lua_tostring(L, -2) : "the script failed";
    lua_settop(L, top);
    return Result<void>::Fail(error);
  }
  // The string is empty when no hook failed. It is owned by the Lua stack, so it is logged before
  // the stack is cut back.
  if (const char* hooks = lua_tostring(L, -1); hooks && *hooks)
    Log::Error(script + ".OnReload: " + hooks);
  lua_settop(L, top);
  return {};
}

}  // namespace engine::lua
