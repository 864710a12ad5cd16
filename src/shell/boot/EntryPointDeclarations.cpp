// The functions a game defines and the shell calls, declared for the API dumps. The calls
// themselves are in LuaManager (Main, Game.OnDestroy), GameManager (Game.OnInitOK,
// Game.LuaBundleReady, Game.OnApplicationPause), WebSocketClient and ByteBuffer
// (Network.OnSocket) and NetworkManager (Network.Unload): a change there changes this text.
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/Bind.h"

namespace {

// The raw string is emitted as written, so its line breaks and indentation belong to the text, and
// a closing parenthesis followed directly by a double quote would end it early. The numbering
// carries meaning: step 3 follows only after the game has called DestroyUIStartUp in or after step
// 2, and Restart leads back to step 1. The bundle names repeat baseLuaBundles and otherLuaBundles
// of GameManager, so a change to those lists has to be made here too.
constexpr const char* kEntryMarkdown =
    R"(The shell calls these global functions; a game defines them (one that is missing is skipped).
In the order of a start:

1. `Main()`, in the script `Main` (`lua/Main.lua`): after the start-up screen has checked
   and updated the content and the base Lua bundles (`lua/lua_base`, `lua/lua_pb`,
   `fonts/simkai`) are loaded. The script runs first, then `Main` is called.
2. `Game.OnInitOK()`, right after the script `Logic/Game` (`lua/Logic/Game.lua`) has run.
   The start-up screen is still up; the game calls
   `LuaFramework.LuaHelper.GetGameManager():DestroyUIStartUp()` when it
   is ready to go on, which removes it and loads `lua/lua_view` and `lua/lua_config`.
3. `Game.LuaBundleReady()`, once those two are loaded (so scripts under `View/` and
   `Config/Res/` can be required from here on).
4. `Game.OnApplicationPause(paused)`: `true` when the application pauses, `false` when it
   resumes.
5. `Network.OnSocket(code, buffer)`, for every event of the game connection, with a
   `LuaFramework.ByteBuffer`: 101 connected (empty buffer), 102 an error while connected
   (the buffer holds the short 102), 103 closed (the short 103), 104 a message (the buffer
   reads its bytes), 105 an error while not connected (empty). A connection closed by the
   game itself reports nothing.
6. `Network.Unload(args)`, when `NetworkManager:Unload()` runs (after it has closed the
   connection), with an empty list.
7. `Game.OnDestroy()`, when the script machine goes: at quit and at `Restart` (a new machine
   starts the sequence again from 1).

A script's path picks the bundle it ships in, and so from when it can be required: names
containing `View/` go to `lua/lua_view`, `Config/Res/` to `lua/lua_config`, `_pb` to
`lua/lua_pb`, the rest to `lua/lua_base` (start-up panels named in the base list, such as
`View/LoginGamePanel`, stay in `lua/lua_base`).
)";

// The same entry points as Lua stubs with empty bodies, annotated for editors and type checkers.
// Each table is assigned before its functions, since Lua cannot define Game.OnInitOK on a nil
// Game. The socket codes appear here and in the Markdown text, and both lists have to agree. What
// the buffer holds depends on the code: 101 and 105 bring an empty one, so a handler looks at the
// code before it reads.
constexpr const char* kEntryLua =
    R"(--- Defined by the game in lua/Main.lua: called once the base Lua bundles are loaded.
function Main() end

--- The game's table of entry points (lua/Logic/Game.lua).
---@class Game
Game = {}
--- Called right after lua/Logic/Game.lua has run; the start-up screen is still up.
function Game.OnInitOK() end
--- Called once lua/lua_view and lua/lua_config are loaded (after DestroyUIStartUp).
function Game.LuaBundleReady() end
--- Called with true when the application pauses, false when it resumes.
---@param paused boolean
function Game.OnApplicationPause(paused) end
--- Called when the script machine goes (quit, Restart).
function Game.OnDestroy() end

---@alias SocketCode
---| 101 # connected (empty buffer)
---| 102 # an error while connected (the buffer holds the short 102)
---| 103 # closed (the buffer holds the short 103)
---| 104 # a message (the buffer reads its bytes)
---| 105 # an error while not connected (empty buffer)

--- The game's network entry points.
---@class Network
Network = {}
--- Called for every event of the game connection.
---@param code SocketCode
---@param buffer LuaFramework.ByteBuffer
function Network.OnSocket(code, buffer) end
--- Called when NetworkManager:Unload() has closed the connection.
---@param args any[]
function Network.Unload(args) end
)";

// Hands over the title, the Markdown and the Lua stubs, in that order. This only declares the
// functions for the dumps: it neither defines nor calls them, so editing the texts leaves the
// behaviour of the shell unchanged.
GS_REGISTRATION {
  engine::reflect::DeclareScriptGlobals({"Entry points a game defines", kEntryMarkdown, kEntryLua});
}

}  // namespace
