-- Run by `gameshell --exec`: the native modules, shell classes, a wait, then Util.Quit().
local cjson = require "cjson"
local safe = require "cjson.safe"
local lpeg = require "lpeg"
local struct = require "struct"
local pb = require "pb"
local bit = require "bit"
local helper = require "helper"          -- found beside this file
local deep = require "sub.deep"          -- found through --lua-path

assert(cjson.decode(cjson.encode({a = 1})).a == 1)
assert(safe.decode("[") == nil)
assert(lpeg.match(lpeg.P("ab"), "abc") == 3)
assert(struct.unpack(">H", struct.pack(">H", 513)) == 513)
assert(bit.lshift(1, 4) == 16)
do  -- a descriptor set made by protoc, named by the test
  local f = assert(io.open(assert(os.getenv("SMOKE_PB_DESC"), "SMOKE_PB_DESC not set"), "rb"))
  assert(pb.load(f:read("*a")))
  f:close()
  local wire = pb.encode("smoke.Ping", {seq = 9, tag = "x", kind = "PONG"})
  local m = pb.decode("smoke.Ping", wire)
  assert(m.seq == 9 and m.tag == "x" and m.kind == "PONG")
end
assert(helper.name == "helper" and deep.depth == 2)

local Util = LuaFramework.Util
assert(Util.md5("abc") == "900150983cd24fb0d6963f7d28e17f72")
local v = VersionSpace.VersionConfig.New()
assert(v ~= nil)

local ByteBuffer = LuaFramework.ByteBuffer
local out = ByteBuffer.New()
out:WriteByte(7); out:WriteInt(0); out:WriteString("hi"); out:WriteDouble(1.5)
local back = ByteBuffer(out:ToBytes())
assert(back:ReadByte() == 7 and back:ReadInt() == 0)
assert(back:ReadString() == "hi" and back:ReadDouble() == 1.5)

local path = Util.DataPath .. "smoke_config.bytes"
local w = LuaConfigWriter.New()
w:AddData("hero", "{hp = 10}")
w:AddData(3, "{hp = 3}")
w:SaveToFile(path)
local file = assert(io.open(path, "rb"))
local r = LuaConfigReader.New(file:read("*a"))
file:close()
assert(r:GetData("hero") == "{hp = 10}" and r:GetData(3) == "{hp = 3}" and r:GetData("none") == "")

coroutine.start(function()
  local t0 = Time.time
  coroutine.wait(0.25)
  print("waited " .. string.format("%.2f", Time.time - t0))
  Util.Quit()
end)
print("smoke started")
