// What the prelude (prelude.lua) gives scripts, declared for the API dumps: the value types'
// constructors and helpers, the frame events and the coroutine waits. Kept beside the
// prelude's folder so a helper added there is declared here in the same change.
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/Bind.h"

namespace {

// This text is for people, and nothing in this file ties it to the Lua declarations below, so a
// change to a helper has to be made in both. Some facts are given here and not there: the
// operators, `Set` and `Clone`, fields such as `magnitude`, constants such as `Vector3.forward`,
// and that waiting coroutines resume after the `UpdateBeat` handlers. As an example of the
// defaults, `Vector3.New(5)` is (5, 0, 0), and `Color.New(1, 0, 0)` has an alpha of 1. The raw
// string ends at the first closing parenthesis directly followed by a double quote, so the text
// must not contain that pair.
constexpr const char* kHelpersMarkdown = R"(Made by the prelude in Lua, in every machine.

- `Vector2.New(x, y)`, `Vector3.New(x, y, z)`, `Vector4.New(x, y, z, w)`, `Color.New(r, g, b, a)`
  (`a` defaults to 1), `Rect.New(x, y, width, height)`, `Quaternion.New(x, y, z, w)` (`w`
  defaults to 1); calling the type itself (`Vector3(1, 2, 3)`) is the same. Fields left out
  are 0. They add, subtract, multiply (by a number or by parts), divide by a number, compare
  with `==` (within a small tolerance) and print.
- `Vector2`/`Vector3`: `Set`, `Clone`, `magnitude`, `sqrMagnitude`, `normalized`,
  `zero`, `one`, `up`, `down`, `left`, `right` (`Vector3` also `forward`, `back`);
  `Vector2.Dot/Distance/Lerp`, `Vector3.Cross`. `Vector4`: `magnitude`, `sqrMagnitude`,
  `zero`, `one`.
- `Color.Lerp(a, b, t)`, `gray` (of a colour), and `Color.white/black/red/green/blue/clear/gray`.
- `Rect`: `Contains(point)`, `xMin`, `yMin`, `xMax`, `yMax`, `center`, `size`, `position`.
- `Quaternion.Euler(x, y, z)` (degrees; or one `Vector3`), `Inverse`, `eulerAngles`,
  `identity`; `q * v` turns a `Vector3`, `q * r` composes.
- Frame events `UpdateBeat` (handlers get `deltaTime, unscaledDeltaTime`), `LateUpdateBeat`
  and `FixedUpdateBeat` (`fixedDeltaTime`): `Add(f[, obj])` (with `obj`, `f` is called as
  `f(obj, ...)`), `Remove(f[, obj])`, `Clear()`, `Count()`. Handlers run in the order added;
  an error in one is logged with its traceback and the others still run. `Restart` makes a new
  machine, so every handler is gone after it.
- `coroutine.start(f, ...)` runs `f` as a coroutine at once and returns it;
  inside it `coroutine.wait(seconds)` waits that much game time and `coroutine.step(frames)`
  that many frames (1 when left out), resumed after the frame's `UpdateBeat` handlers;
  `coroutine.stop(co)` ends a waiting coroutine. An error inside one is logged with its
  traceback.
)";

// The same helpers as annotated Lua stubs, which carry types and signatures while the function
// bodies stay empty. The text is for reading, not for running: in a machine it would replace the
// helpers with empty functions and set the three beats to nil. Those nil assignments are there to
// give each `---@type` line a name to attach to. `FrameBeat` is the shared type of the three
// events, and its functions are declared with a dot and no self, so a handler is added as
// `UpdateBeat.Add(f, obj)`. The optional `co` of `wait` and `step`, and the default of 0 seconds,
// are stated only here.
constexpr const char* kHelpersLua = R"(---@param x? number
---@param y? number
---@return Vector2
function Vector2.New(x, y) end
---@param x? number
---@param y? number
---@param z? number
---@return Vector3
function Vector3.New(x, y, z) end
---@param x? number
---@param y? number
---@param z? number
---@param w? number
---@return Vector4
function Vector4.New(x, y, z, w) end
---@param r? number
---@param g? number
---@param b? number
---@param a? number # default: 1
---@return Color
function Color.New(r, g, b, a) end
---@param x? number
---@param y? number
---@param width? number
---@param height? number
---@return Rect
function Rect.New(x, y, width, height) end
---@param x? number
---@param y? number
---@param z? number
---@param w? number # default: 1
---@return Quaternion
function Quaternion.New(x, y, z, w) end
---@param x number|Vector3 # degrees about x, or all three angles
---@param y? number
---@param z? number
---@return Quaternion
function Quaternion.Euler(x, y, z) end
---@param q Quaternion
---@return Quaternion
function Quaternion.Inverse(q) end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Dot(a, b) end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Distance(a, b) end
---@param a Vector2
---@param b Vector2
---@param t number
---@return Vector2
function Vector2.Lerp(a, b, t) end
---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Cross(a, b) end
---@param a Color
---@param b Color
---@param t number
---@return Color
function Color.Lerp(a, b, t) end
---@param r Rect
---@param point Vector2
---@return boolean
function Rect.Contains(r, point) end

--- A frame event: handlers are called in the order added.
---@class FrameBeat
FrameBeat = {}
--- Adds a handler; with obj it is called as f(obj, ...).
---@param f function
---@param obj? any
function FrameBeat.Add(f, obj) end
--- Removes the handler added with f (and obj).
---@param f function
---@param obj? any
function FrameBeat.Remove(f, obj) end
--- Removes every handler.
function FrameBeat.Clear() end
--- How many handlers are added.
---@return integer
function FrameBeat.Count() end

--- Every frame, after the components' Update: handlers get (deltaTime, unscaledDeltaTime).
---@type FrameBeat
UpdateBeat = nil
--- Every frame, after the components' LateUpdate.
---@type FrameBeat
LateUpdateBeat = nil
--- Every fixed step: handlers get (fixedDeltaTime).
---@type FrameBeat
FixedUpdateBeat = nil

--- Runs f as a coroutine at once (with the arguments) and returns it.
---@param f function
---@param ... any
---@return thread
function coroutine.start(f, ...) end
--- Inside a coroutine: waits seconds of game time.
---@param seconds? number # default: 0
---@param co? thread
function coroutine.wait(seconds, co) end
--- Inside a coroutine: waits this many frames.
---@param frames? integer # default: 1
---@param co? thread
function coroutine.step(frames, co) end
--- Ends a waiting coroutine.
---@param co thread
function coroutine.stop(co) end
)";

// Hands over one entry made of a heading, the Markdown and the Lua stubs, in that order. The two
// texts are both plain character pointers, so swapping them would still compile and put each in
// the other's place. They point at string literals, which live as long as the program, so the
// pointers stay valid however long they are held.
GS_REGISTRATION {
  engine::reflect::DeclareScriptGlobals(
      {"Helpers every script has (the prelude)", kHelpersMarkdown, kHelpersLua});
}

}  // namespace
