local logError = ...
local type, rawget, setmetatable, getmetatable, xpcall, tostring, pairs = type, rawget, setmetatable, getmetatable, xpcall, tostring, pairs
local sqrt, abs, sin, cos, asin, atan2, fmt = math.sqrt, math.abs, math.sin, math.cos, math.asin, math.atan2, string.format
local traceback = debug.traceback
local internal = {}

-- Members that compiled code calls through the FFI: those whose parameters and result are
-- numbers, booleans, enumerations, value types, engine objects or text. An object or a string
-- going in is stored in `refs` at its first lane (a string's length is its second lane); the
-- entry point checks the object's proxy and takes the general path for anything else.
-- Their entry points report a failure as NaN with `status` set (1: take the general path,
-- which words the error; 2: the member threw, `raise` reports it); a value-type result comes
-- back in `out`. An object comes back as its id, found in the proxy cache or made a proxy by
-- `adopt` from the handle left in `out`; text as its length, the bytes at the address left in
-- `out`. The general path is also taken for anything a wrapper does not expect, so both give
-- the same results.
local ffi = require("ffi")
local callStatic, callInstance, fieldGet, fieldSet, status, out, raise, proxies, adopt, text, refs
-- The proxy metatables (make_index records each): only a proxy goes in as an object.
local proxyMetas = {}
function internal.init_fast(cs, ci, fg, fs, st, o, r, cache, a, rf)
  local d8 = "double, double, double, double, double, double, double, double"
  callStatic = ffi.cast("double (*)(const void *, " .. d8 .. ")", cs)
  callInstance = ffi.cast("double (*)(const void *, void *, " .. d8 .. ")", ci)
  fieldGet = ffi.cast("double (*)(const void *, void *)", fg)
  fieldSet = ffi.cast("double (*)(const void *, void *, double, double, double, double)", fs)
  status = ffi.cast("int32_t *", st)
  out = ffi.cast("double *", o)
  raise = r
  proxies, adopt = cache, a
  text = ffi.cast("const char **", o)
  refs = ffi.cast("const void **", rf)
end

-- The value types by their letters in signatures (filled in below, once they exist): their
-- fields in lane order and their metatables.
local laneTypes = {}

-- Light userdata does not convert to a pointer inside compiled code; cdata pointers do.
local voidp = ffi.typeof("const void *")

-- Source text of the checks and lanes of one argument `a` of signature letter k; the third
-- result is true when the first lane is filled through `refs`. nil is never an object here:
-- the general path decides what a nil (or left-out) object means.
local function argLanes(a, k)
  if k == "o" then
    return "type(" .. a .. ") == 'userdata' and proxyMetas[getmetatable(" .. a .. ")] ~= nil",
      {"0"}, true
  end
  if k == "t" then return "type(" .. a .. ") == 'string'", {"0", "#" .. a}, true end
  local vt = laneTypes[k]
  if vt then
    local checks, lanes = {"type(" .. a .. ") == 'table'"}, {}
    for _, f in ipairs(vt.fields) do
      checks[#checks + 1] = "type(rawget(" .. a .. ", '" .. f .. "')) == 'number'"
      lanes[#lanes + 1] = "rawget(" .. a .. ", '" .. f .. "')"
    end
    return table.concat(checks, " and "), lanes
  end
  if k:lower() == "b" then return "type(" .. a .. ") == 'boolean'", {"(" .. a .. " and 1 or 0)"} end
  return "type(" .. a .. ") == 'number'", {a}
end

-- Source text of what a wrapper returns for result letter k once the call gave r.
local function resultOf(k)
  local vt = laneTypes[k]
  if vt then
    local fields = {}
    for i, f in ipairs(vt.fields) do fields[i] = f .. " = out[" .. (i - 1) .. "]" end
    return "return setmetatable({" .. table.concat(fields, ", ") .. "}, vt" .. k .. ")"
  end
  -- An engine object: r is its id, the key the (weak) proxy cache knows it by.
  if k == "o" then
    return "if r == 0 then return nil end local p = proxies[r] if p ~= nil then return p end " ..
      "return adopt(r)"
  end
  if k == "t" then return "return fstring(text[0], r)" end
  return k == "v" and "return" or k == "b" and "return r ~= 0" or "return r"
end

-- Loads a factory's source with the wrappers' upvalues; `call` is the entry point.
local function compile(src, name)
  local names = {"call", "status", "raise", "type", "rawget", "getmetatable", "setmetatable",
                 "voidp", "out", "unpack", "proxies", "adopt", "text", "fstring", "refs",
                 "proxyMetas", "select"}
  local values = {false, status, raise, type, rawget, getmetatable, setmetatable, voidp, out,
                  unpack, proxies, adopt, text, ffi.string, refs, proxyMetas, select}
  for k, vt in pairs(laneTypes) do
    names[#names + 1], values[#values + 1] = "vt" .. k, vt.mt
  end
  local chunk = assert(loadstring("local " .. table.concat(names, ", ") .. " = ...\n" .. src, name))
  return function(call)
    values[1] = call
    return chunk(unpack(values, 1, #names))
  end
end

-- Proxies: methods are found in one table; variables with fast access go through their FFI
-- getters, the others through the general getter.
function internal.make_index(members, get, fast, mt)
  proxyMetas[mt] = true
  return function(self, k)
    local g = fast[k]
    if g ~= nil and getmetatable(self) == mt then return g(self) end
    local m = members[k]
    if type(m) == "userdata" then return get(self, m) end
    return m
  end
end

function internal.make_newindex(fast, set, mt)
  return function(self, k, v)
    local s = fast[k]
    if s ~= nil and getmetatable(self) == mt then return s(self, v) end
    return set(self, k, v)
  end
end

-- Class tables: static variables with fast access, the rest through the general functions.
function internal.make_class_index(getters, setters, get, set)
  return function(cls, k)
    local g = getters[k]
    if g ~= nil then return g(cls) end
    return get(cls, k)
  end, function(cls, k, v)
    local s = setters[k]
    if s ~= nil then return s(cls, v) end
    return set(cls, k, v)
  end
end

-- One accessor factory per shape, e.g. "gi2": the getter of an instance's Vector2 variable;
-- "sc" + letter: the setter of a static one. The general function gets (self, key[, value]).
local fieldFactories = {}
function internal.make_field(sig, member, slow, key, display)
  local f = fieldFactories[sig]
  if not f then
    local set, instance, k = sig:sub(1, 1) == "s", sig:sub(2, 2) == "i", sig:sub(3, 3)
    local self = instance and "self" or "nil"
    local src
    if set then
      local check, lanes, ref = argLanes("v", k)
      for _ = #lanes + 1, 4 do lanes[#lanes + 1] = "0" end
      src = ("return function(mp, slow, key, d) local m = voidp(mp)\n" ..
        "return function(self, v)\n" ..
        "  if %s then\n" .. (ref and "    refs[0] = v\n" or "") ..
        "    local r = call(m, %s, %s)\n" ..
        "    if r == r then return end\n" ..
        "    local s = status[0]\n" ..
        "    if s == 0 then return end\n" ..
        "    status[0] = 0\n" ..
        "    if s == 2 then return raise(d) end\n" ..
        "  end\n" ..
        "  return slow(self, key, v)\n" ..
        "end end"):format(check, self, table.concat(lanes, ", "))
    else
      local ok = resultOf(k)
      src = ("return function(mp, slow, key, d) local m = voidp(mp)\n" ..
        "return function(self)\n" ..
        "  local r = call(m, %s)\n" ..
        "  if r == r then %s end\n" ..
        "  local s = status[0]\n" ..
        "  if s == 0 then %s end\n" ..
        "  status[0] = 0\n" ..
        "  if s == 2 then return raise(d) end\n" ..
        "  return slow(self, key)\n" ..
        "end end"):format(self, ok, ok)
    end
    f = compile(src, "=field")(set and fieldSet or fieldGet)
    fieldFactories[sig] = f
  end
  return f(member, slow, key, display)
end

-- One wrapper factory per shape, e.g. "i:nb2>n": an instance method taking a number, a
-- boolean and a Vector2 and giving a number. Exactly the expected arguments take the FFI call.
local leafFactories = {}
local function leafFactory(sig)
  local f = leafFactories[sig]
  if f then return f end
  local instance, params, result = sig:sub(1, 1) == "i", sig:match(":(%w*)>"), sig:sub(-1)
  local args, checks, pass = {}, {}, {}
  if instance then
    args[1], checks[1], pass[1] = "self", "getmetatable(self) == mt", "self"
  end
  local lanes, stores = 0, {}
  for i = 1, #params do
    local a, k = "a" .. i, params:sub(i, i)
    args[#args + 1] = a
    local check, values, ref = argLanes(a, k)
    if ref then stores[#stores + 1] = "refs[" .. lanes .. "] = " .. a .. " " end
    if k ~= k:lower() then
      -- Upper case: may be left out when every argument after it is too (a nil before a
      -- given argument is refused, as the general path refuses it).
      local next = i < #params and "a" .. (i + 1) or "extra"
      check = "(" .. check .. " or (" .. a .. " == nil and " .. next .. " == nil))"
      values[1] = "(" .. a .. " == nil and d" .. i .. " or " .. values[1] .. ")"
    end
    checks[#checks + 1] = check
    for _, v in ipairs(values) do pass[#pass + 1] = v end
    lanes = lanes + #values
  end
  for _ = lanes + 1, 8 do pass[#pass + 1] = "0" end
  -- Fixed parameters and one more that must be nil: vararg functions are not compiled on
  -- their own, which callers that are not compiled would pay for. The general path gets the
  -- arguments up to the last one that is not nil. Where an object goes in, a nil given and
  -- an argument left out mean different things to the general path (nothing, or too few
  -- arguments), so those wrappers take varargs and hand the general path exactly what came.
  local varargs = params:find("o") ~= nil
  local fixed = #args
  args[#args + 1] = "extra"
  checks[#checks + 1] = "extra == nil"
  local given = {}
  for i = #args, 1, -1 do
    given[#given + 1] = ("if %s ~= nil then return slow(%s) end"):format(args[i], table.concat(args, ", ", 1, i))
  end
  given[#given + 1] = "return slow()"
  local head = "return function(" .. table.concat(args, ", ") .. ")\n"
  if varargs then
    head = "return function(...)\n  local " .. table.concat(args, ", ") .. " = ...\n"
    checks[#checks] = "select('#', ...) <= " .. fixed
    given = {"return slow(...)"}
  end
  local ok = resultOf(result)
  local defaults = {}
  for i = 1, #params do defaults[i] = "d" .. i end
  local src = ("return function(g, mt, slow, d, display) local gp = voidp(g)\n" ..
    "local %s = unpack(d, 1, %d)\n" ..
    "%s" ..
    "  if %s then\n" ..
    "    %s\n" ..
    "    local r = call(gp, %s)\n" ..
    "    if r == r then %s end\n" ..
    "    local s = status[0]\n" ..
    "    if s == 0 then %s end\n" ..
    "    status[0] = 0\n" ..
    "    if s == 2 then return raise(display) end\n" ..
    "  end\n" ..
    "  %s\n" ..
    "end end"):format(#params > 0 and table.concat(defaults, ", ") or "_", math.max(#params, 1),
      head, table.concat(checks, " and "), table.concat(stores),
      table.concat(pass, ", "), ok, ok,
      table.concat(given, "\n  "))
  f = compile(src, "=leaf")(instance and callInstance or callStatic)
  leafFactories[sig] = f
  return f
end

-- `defaults`: what the FFI call passes for parameters left out (upper case in `sig`).
function internal.make_leaf(sig, g, mt, slow, defaults, display)
  return leafFactory(sig)(g, mt, slow, defaults, display)
end

function internal.callmethod(t, name, ...)
  local f = t[name]
  if f == nil then return false end
  f(t, ...)
  return true
end

function internal.get(t, k) return t[k] end

-- Value types: plain tables sharing one metatable per type.
local function valuetype(name)
  local C, getters, statics = {}, {}, {}
  C.__name = name
  C.__index = function(t, k)
    local g = getters[k]
    if g then return g(t) end
    return rawget(C, k)
  end
  setmetatable(C, {
    __call = function(_, ...) return C.New(...) end,
    __index = function(_, k) local s = statics[k]; if s then return s() end end,
  })
  return C, getters, statics
end

local function num(x, d) if x == nil then return d end return x end

local V2, V2get, V2static = valuetype("Vector2")
Vector2 = V2
function V2.New(x, y) return setmetatable({x = num(x, 0), y = num(y, 0)}, V2) end
local newV2 = V2.New
V2.__add = function(a, b) return newV2(a.x + b.x, a.y + b.y) end
V2.__sub = function(a, b) return newV2(a.x - b.x, a.y - b.y) end
V2.__mul = function(a, b)
  if type(a) == "number" then return newV2(a * b.x, a * b.y) end
  if type(b) == "number" then return newV2(a.x * b, a.y * b) end
  return newV2(a.x * b.x, a.y * b.y)
end
V2.__div = function(a, s) return newV2(a.x / s, a.y / s) end
V2.__unm = function(a) return newV2(-a.x, -a.y) end
V2.__eq = function(a, b) local dx, dy = a.x - b.x, a.y - b.y; return dx * dx + dy * dy < 1e-10 end
V2.__tostring = function(a) return fmt("(%.2f, %.2f)", a.x, a.y) end
function V2.Set(a, x, y) a.x, a.y = x, y end
function V2.Clone(a) return newV2(a.x, a.y) end
function V2.Dot(a, b) return a.x * b.x + a.y * b.y end
function V2.Distance(a, b) return (a - b).magnitude end
function V2.Lerp(a, b, t) if t < 0 then t = 0 elseif t > 1 then t = 1 end return newV2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t) end
V2get.magnitude = function(a) return sqrt(a.x * a.x + a.y * a.y) end
V2get.sqrMagnitude = function(a) return a.x * a.x + a.y * a.y end
V2get.normalized = function(a) local m = sqrt(a.x * a.x + a.y * a.y); if m > 1e-5 then return newV2(a.x / m, a.y / m) end return newV2(0, 0) end
V2static.zero = function() return newV2(0, 0) end
V2static.one = function() return newV2(1, 1) end
V2static.up = function() return newV2(0, 1) end
V2static.down = function() return newV2(0, -1) end
V2static.left = function() return newV2(-1, 0) end
V2static.right = function() return newV2(1, 0) end

local V3, V3get, V3static = valuetype("Vector3")
Vector3 = V3
function V3.New(x, y, z) return setmetatable({x = num(x, 0), y = num(y, 0), z = num(z, 0)}, V3) end
local newV3 = V3.New
V3.__add = function(a, b) return newV3(a.x + b.x, a.y + b.y, a.z + b.z) end
V3.__sub = function(a, b) return newV3(a.x - b.x, a.y - b.y, a.z - b.z) end
V3.__mul = function(a, b)
  if type(a) == "number" then return newV3(a * b.x, a * b.y, a * b.z) end
  if type(b) == "number" then return newV3(a.x * b, a.y * b, a.z * b) end
  return newV3(a.x * b.x, a.y * b.y, a.z * b.z)
end
V3.__div = function(a, s) return newV3(a.x / s, a.y / s, a.z / s) end
V3.__unm = function(a) return newV3(-a.x, -a.y, -a.z) end
V3.__eq = function(a, b) local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z; return dx * dx + dy * dy + dz * dz < 1e-10 end
V3.__tostring = function(a) return fmt("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
function V3.Set(a, x, y, z) a.x, a.y, a.z = x, y, z end
function V3.Clone(a) return newV3(a.x, a.y, a.z) end
function V3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function V3.Cross(a, b) return newV3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x) end
function V3.Distance(a, b) return (a - b).magnitude end
function V3.Lerp(a, b, t) if t < 0 then t = 0 elseif t > 1 then t = 1 end return newV3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t) end
V3get.magnitude = function(a) return sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
V3get.sqrMagnitude = function(a) return a.x * a.x + a.y * a.y + a.z * a.z end
V3get.normalized = function(a) local m = a.magnitude; if m > 1e-5 then return a / m end return newV3(0, 0, 0) end
V3static.zero = function() return newV3(0, 0, 0) end
V3static.one = function() return newV3(1, 1, 1) end
V3static.up = function() return newV3(0, 1, 0) end
V3static.down = function() return newV3(0, -1, 0) end
V3static.left = function() return newV3(-1, 0, 0) end
V3static.right = function() return newV3(1, 0, 0) end
V3static.forward = function() return newV3(0, 0, 1) end
V3static.back = function() return newV3(0, 0, -1) end

local V4, V4get, V4static = valuetype("Vector4")
Vector4 = V4
function V4.New(x, y, z, w) return setmetatable({x = num(x, 0), y = num(y, 0), z = num(z, 0), w = num(w, 0)}, V4) end
local newV4 = V4.New
V4.__add = function(a, b) return newV4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w) end
V4.__sub = function(a, b) return newV4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w) end
V4.__mul = function(a, b)
  if type(a) == "number" then a, b = b, a end
  return newV4(a.x * b, a.y * b, a.z * b, a.w * b)
end
V4.__div = function(a, s) return newV4(a.x / s, a.y / s, a.z / s, a.w / s) end
V4.__unm = function(a) return newV4(-a.x, -a.y, -a.z, -a.w) end
V4.__eq = function(a, b) return (a - b).sqrMagnitude < 1e-10 end
V4.__tostring = function(a) return fmt("(%.2f, %.2f, %.2f, %.2f)", a.x, a.y, a.z, a.w) end
V4get.sqrMagnitude = function(a) return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w end
V4get.magnitude = function(a) return sqrt(a.sqrMagnitude) end
V4static.zero = function() return newV4(0, 0, 0, 0) end
V4static.one = function() return newV4(1, 1, 1, 1) end

local C, Cget, Cstatic = valuetype("Color")
Color = C
function C.New(r, g, b, a) return setmetatable({r = num(r, 0), g = num(g, 0), b = num(b, 0), a = num(a, 1)}, C) end
local newC = C.New
C.__add = function(x, y) return newC(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
C.__sub = function(x, y) return newC(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a) end
C.__mul = function(x, y)
  if type(x) == "number" then x, y = y, x end
  if type(y) == "number" then return newC(x.r * y, x.g * y, x.b * y, x.a * y) end
  return newC(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
C.__div = function(x, s) return newC(x.r / s, x.g / s, x.b / s, x.a / s) end
C.__eq = function(x, y) return abs(x.r - y.r) < 1e-5 and abs(x.g - y.g) < 1e-5 and abs(x.b - y.b) < 1e-5 and abs(x.a - y.a) < 1e-5 end
C.__tostring = function(x) return fmt("RGBA(%.3f, %.3f, %.3f, %.3f)", x.r, x.g, x.b, x.a) end
function C.Lerp(x, y, t) if t < 0 then t = 0 elseif t > 1 then t = 1 end return x + (y - x) * t end
Cget.gray = function(x) return 0.299 * x.r + 0.587 * x.g + 0.114 * x.b end
Cstatic.white = function() return newC(1, 1, 1, 1) end
Cstatic.black = function() return newC(0, 0, 0, 1) end
Cstatic.red = function() return newC(1, 0, 0, 1) end
Cstatic.green = function() return newC(0, 1, 0, 1) end
Cstatic.blue = function() return newC(0, 0, 1, 1) end
Cstatic.clear = function() return newC(0, 0, 0, 0) end
Cstatic.gray = function() return newC(0.5, 0.5, 0.5, 1) end

local R, Rget = valuetype("Rect")
Rect = R
function R.New(x, y, w, h) return setmetatable({x = num(x, 0), y = num(y, 0), width = num(w, 0), height = num(h, 0)}, R) end
R.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height end
R.__tostring = function(a) return fmt("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", a.x, a.y, a.width, a.height) end
function R.Contains(a, p) return p.x >= a.x and p.x < a.x + a.width and p.y >= a.y and p.y < a.y + a.height end
Rget.xMin = function(a) return a.x end
Rget.yMin = function(a) return a.y end
Rget.xMax = function(a) return a.x + a.width end
Rget.yMax = function(a) return a.y + a.height end
Rget.center = function(a) return newV2(a.x + a.width / 2, a.y + a.height / 2) end
Rget.size = function(a) return newV2(a.width, a.height) end
Rget.position = function(a) return newV2(a.x, a.y) end

local Q, Qget, Qstatic = valuetype("Quaternion")
Quaternion = Q
local rad, deg = math.pi / 180, 180 / math.pi
function Q.New(x, y, z, w) return setmetatable({x = num(x, 0), y = num(y, 0), z = num(z, 0), w = num(w, 1)}, Q) end
local newQ = Q.New
-- Z, then X, then Y, as the engine composes Euler angles.
function Q.Euler(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  local hx, hy, hz = x * rad * 0.5, y * rad * 0.5, z * rad * 0.5
  local cx, sx, cy, sy, cz, sz = cos(hx), sin(hx), cos(hy), sin(hy), cos(hz), sin(hz)
  return newQ(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz)
end
Q.__mul = function(a, b)
  if getmetatable(b) == V3 then
    local p = a * newQ(b.x, b.y, b.z, 0) * newQ(-a.x, -a.y, -a.z, a.w)
    return newV3(p.x, p.y, p.z)
  end
  return newQ(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
              a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
Q.__eq = function(a, b) return abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) > 1 - 1e-6 end
Q.__tostring = function(a) return fmt("(%.5f, %.5f, %.5f, %.5f)", a.x, a.y, a.z, a.w) end
function Q.Inverse(a) return newQ(-a.x, -a.y, -a.z, a.w) end
Qget.eulerAngles = function(a)
  local sx = 2 * (a.w * a.x - a.y * a.z)
  local ax = abs(sx) >= 1 and (sx < 0 and -90 or 90) or asin(sx) * deg
  local ay = atan2(2 * (a.w * a.y + a.x * a.z), 1 - 2 * (a.x * a.x + a.y * a.y)) * deg
  local az = atan2(2 * (a.w * a.z + a.x * a.y), 1 - 2 * (a.x * a.x + a.z * a.z)) * deg
  local function wrap(v) if v < 0 then return v + 360 end return v end
  return newV3(wrap(ax), wrap(ay), wrap(az))
end
Qstatic.identity = function() return newQ(0, 0, 0, 1) end

-- Frame events: handlers are called in the order added; removal during a dispatch takes
-- effect at once, additions from the next dispatch on.
local function event(name)
  local ev = {name = name, list = {}}
  local function args(self, f, obj)
    if self ~= ev then return self, f end
    return f, obj
  end
  function ev.Add(...)
    local f, obj = args(...)
    if type(f) ~= "function" then error(name .. ":Add: a function expected", 2) end
    ev.list[#ev.list + 1] = {f = f, obj = obj}
  end
  function ev.Remove(...)
    local f, obj = args(...)
    for _, h in ipairs(ev.list) do
      if h.f == f and h.obj == obj and not h.removed then h.removed = true; return end
    end
  end
  function ev.Clear() for _, h in ipairs(ev.list) do h.removed = true end end
  function ev.Count()
    local n = 0
    for _, h in ipairs(ev.list) do if not h.removed then n = n + 1 end end
    return n
  end
  function ev.Dispatch(...)
    local list, n = ev.list, #ev.list
    for i = 1, n do
      local h = list[i]
      if not h.removed then
        local ok, err
        if h.obj ~= nil then ok, err = xpcall(h.f, traceback, h.obj, ...) else ok, err = xpcall(h.f, traceback, ...) end
        if not ok then logError(tostring(err)) end
      end
    end
    local kept = {}
    for i = 1, #list do if not list[i].removed then kept[#kept + 1] = list[i] end end
    ev.list = kept
  end
  return ev
end
UpdateBeat = event("UpdateBeat")
LateUpdateBeat = event("LateUpdateBeat")
FixedUpdateBeat = event("FixedUpdateBeat")

-- Waiting coroutines, resumed by the frame driver after the update handlers.
local create, resume, yield, running, status = coroutine.create, coroutine.resume, coroutine.yield, coroutine.running, coroutine.status
local waiting, byCo = {}, setmetatable({}, {__mode = "k"})

local function resumeLogged(co, ...)
  local ok, err = resume(co, ...)
  if not ok then logError(traceback(co, tostring(err))) end
end

function coroutine.start(f, ...)
  local co = create(f)
  resumeLogged(co, ...)
  return co
end

local function park(co, kind, amount)
  local w = {co = co, kind = kind, left = amount}
  waiting[#waiting + 1] = w
  byCo[co] = w
end

function coroutine.wait(seconds, co)
  co = co or running()
  if not co then error("coroutine.wait outside a coroutine", 2) end
  park(co, "time", seconds or 0)
  return yield()
end

function coroutine.step(frames, co)
  co = co or running()
  if not co then error("coroutine.step outside a coroutine", 2) end
  park(co, "frame", frames or 1)
  return yield()
end

function coroutine.stop(co)
  local w = co and byCo[co]
  if w then w.stopped = true; byCo[co] = nil end
end

local function stepWaiting(dt)
  local list = waiting
  waiting = {}
  for i = 1, #list do
    local w = list[i]
    if not w.stopped then
      if w.kind == "time" then w.left = w.left - dt else w.left = w.left - 1 end
      if w.left <= 0 then
        byCo[w.co] = nil
        if status(w.co) == "suspended" then resumeLogged(w.co) end
      else
        waiting[#waiting + 1] = w
      end
    end
  end
end

function internal.update(dt, unscaled)
  UpdateBeat.Dispatch(dt, unscaled)
  stepWaiting(dt)
end
function internal.late_update() LateUpdateBeat.Dispatch() end
function internal.fixed_update(dt) FixedUpdateBeat.Dispatch(dt) end

for k, vt in pairs({["2"] = {V2, {"x", "y"}}, ["3"] = {V3, {"x", "y", "z"}},
                     ["4"] = {V4, {"x", "y", "z", "w"}}, c = {C, {"r", "g", "b", "a"}},
                     r = {R, {"x", "y", "width", "height"}}, q = {Q, {"x", "y", "z", "w"}}}) do
  laneTypes[k] = {mt = vt[1], fields = vt[2]}
end

internal.value_types = {
  Vector2 = Vector2, Vector3 = Vector3, Vector4 = Vector4, Color = Color, Rect = Rect,
  Quaternion = Quaternion,
}
return internal
