// "struct" and "pb" through the real machine; pb's wire format checked against protoc.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <lua.hpp>
#include <sstream>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"

namespace {

using engine::lua::LuaState;

// Runs a script whose own asserts are the checks. A failure is reported without ending the test,
// so later statements of the caller still run.
void Ok(LuaState& lua, const std::string& code) {
  auto err = lua.Run(code, "=test");
  EXPECT_FALSE(err) << *err;
}

// Packs and unpacks with known bytes rather than by round trip alone, since a byte order mistake
// made on both sides would cancel out. 258 is 0x0102, so it must give 1, 2 in big-endian order and
// 2, 1 in little-endian.
TEST(StructModule, PacksAndUnpacksBothByteOrders) {
  LuaState lua;
  // unpack returns the position after the last byte read as an extra last value, counted from 1:
  // "<bBhHi" takes 1+1+2+2+4 = 10 bytes, so nextpos is 11. "c0" takes its length from the number
  // read just before it and replaces that number in the results: "\3xyzw" gives "xyz" and position
  // 5. "!4" turns on alignment up to 4, so "bi" is one byte, three of padding and four for the
  // integer, 8 in total.
  Ok(lua, R"LUA(
    local struct = require "struct"
    local s = struct.pack(">i2", 258)
    assert(s == "\1\2")
    assert(struct.pack("<i2", 258) == "\2\1")
    assert(struct.pack(">I4", 0xdeadbeef) == "\222\173\190\239")
    local a, b, c, d, e, nextpos = struct.unpack("<bBhHi", "\255\255\254\255\254\255\1\0\0\0")
    assert(a == -1 and b == 255 and c == -2 and d == 65534 and e == 1 and nextpos == 11)
    local f, g = struct.unpack(">fd", struct.pack(">fd", 1.5, -2.25))
    assert(f == 1.5 and g == -2.25)
    assert(struct.unpack(">l", struct.pack(">l", -5)) == -5)
    assert(struct.unpack("s", struct.pack("s", "zero")) == "zero")
    assert(struct.unpack("c3", "abcdef") == "abc")
    local n, str = struct.unpack("Bc0", "\3xyzw")
    assert(n == "xyz" and str == 5, tostring(n))
    assert(struct.size(">i2hdB") == 2 + 2 + 8 + 1)
    assert(struct.size("!4bi") == 8)
    assert(struct.pack("!4bi", 1, 2) == "\1\0\0\0\2\0\0\0")
    assert(struct.unpack(">H", "\0\1\0\2", 3) == 2)
  )LUA");
}

TEST(StructModule, BadInputRaisesInsteadOfReadingPastTheEndOrOverflowing) {
  LuaState lua;
  // Lengths and offsets arrive as doubles, so they have to be checked before they become integers.
  // "\200ab" announces 200 bytes where two follow, and "c0" on its own has no number to take a
  // length from. For the four bytes "abcd" position 5, just past the end, is valid with an empty
  // format, while 6 is refused. The accepted extremes sit at the edge of the 64-bit range: 2^64 -
  // 2048 is the largest double below 2^64, 0xFFFFFFFFFFFFF800, hence the bytes 0, 248 and six
  // times 255; -2^63 is seven zero bytes and 128.
  Ok(lua, R"LUA(
    local struct = require "struct"
    local cases = {
      {"i4", "\1\2"}, {"s", "no terminator"}, {"c10", "short"}, {"i9", "123456789"},
      {"Bc0", "\200ab"}, {"q", "x"}, {"c0", "abc"}, {">d", "1234567"},
      -- lengths unpacked as doubles: NaN, both infinities, negative, past the end
      {"<dc0", struct.pack("<d", 0/0) .. "ab"}, {"<dc0", struct.pack("<d", 1/0) .. "ab"},
      {"<dc0", struct.pack("<d", -1/0) .. "ab"}, {"<dc0", struct.pack("<d", -1) .. "ab"},
      {"<dc0", struct.pack("<d", 3) .. "ab"}, {"<fc0", struct.pack("<f", 0/0) .. "ab"},
    }
    for _, c in ipairs(cases) do
      local ok, err = pcall(struct.unpack, c[1], c[2])
      assert(not ok and err:find("struct"), c[1] .. ": " .. tostring(err))
    end
    assert(not pcall(struct.size, "s"))
    assert(not pcall(struct.unpack, "i", "abcd", 0))
    for _, offset in ipairs({0/0, 1/0, 2^70, 6}) do
      assert(not pcall(struct.unpack, "", "abcd", offset), tostring(offset))
    end
    -- integers packed from numbers no integer holds
    for _, n in ipairs({0/0, 1/0, -1/0, 2^64, -2^64}) do
      for _, fmt in ipairs({"i", "I8", "b", ">L"}) do
        local ok, err = pcall(struct.pack, fmt, n)
        assert(not ok and err:find("out of range"), fmt .. " " .. tostring(n) .. ": " .. tostring(err))
      end
    end
    assert(struct.pack("<I8", 2^64 - 2048) == "\0\248" .. ("\255"):rep(6))
    assert(struct.pack("<i8", -2^63) == ("\0"):rep(7) .. "\128")
    assert(struct.unpack("<dc0", struct.pack("<d", 2) .. "ab") == "ab")
    assert(struct.unpack("", "abcd", 5) == 5)
  )LUA");
}

using gstest::ProcResult;

ProcResult Shell(const std::string& cmd) { return gstest::RunShell(cmd); }

// Reads in binary mode into a string that may hold zero bytes, as descriptors and wire data do. A
// file that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets its own directory with two schemas, the descriptor set protoc makes from them,
// and a machine that has loaded it. The tests then pass bytes between pb and protoc through files
// and Lua globals, so that neither side is checked against itself.
class PbModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path() / "common.proto") << R"(syntax = "proto3";
package game;
enum Kind { KIND_NONE = 0; KIND_SWORD = 1; KIND_SHIELD = 2; }
message Item { int32 id = 1; Kind kind = 2; string name = 3; }
)";
    // Bag covers the kinds of field that are encoded differently: nested messages and an enum from
    // an imported file, a map, bytes, a double, a oneof and zigzag integers (sint32).
    std::ofstream(dir_.path() / "bag.proto") << R"(syntax = "proto3";
package game;
import "common.proto";
message Bag {
  int64 owner = 1;
  repeated Item items = 2;
  map<string, int32> counts = 3;
  bytes blob = 4;
  double weight = 5;
  bool locked = 6;
  oneof extra { string note = 7; uint32 code = 8; }
  repeated sint32 deltas = 9;
}
)";
    // Without --include_imports the set would hold bag.proto alone, and the Item and Kind types it
    // refers to would be missing when pb loads it.
    ProcResult r = Shell("cd " + dir_.str() +
                         " && protoc --include_imports --descriptor_set_out=bag.desc bag.proto");
    ASSERT_EQ(r.status, 0) << r.output;
    lua_State* L = lua_.L();
    std::string desc = Slurp(dir_.path() / "bag.desc");
    // The length is passed because the descriptor is binary and may contain zero bytes, at which a
    // plain C string would end.
    lua_pushlstring(L, desc.data(), desc.size());
    lua_setglobal(L, "DESC");
    // pb is assigned without local so that it stays a global for the scripts the tests run later;
    // a local would end with this chunk.
    Ok(lua_, "pb = require 'pb'; assert(pb.load(DESC))");
  }
  // Leaves the global `name` holding bytes read from a file.
  void SetGlobalBytes(const char* name, const std::string& bytes) {
    lua_pushlstring(lua_.L(), bytes.data(), bytes.size());
    lua_setglobal(lua_.L(), name);
  }
  std::string GlobalString(const char* name) {
    lua_getglobal(lua_.L(), name);
    size_t n = 0;
    // The pointer belongs to the value on the Lua stack, so the bytes are copied before the pop. A
    // global that is neither a string nor a number gives null here and an empty string as the
    // result.
    const char* s = lua_tolstring(lua_.L(), -1, &n);
    std::string out = s ? std::string(s, n) : "";
    lua_pop(lua_.L(), 1);
    return out;
  }
  gstest::TempDir dir_;
  LuaState lua_;
};

TEST_F(PbModule, EncodedBytesDecodeWithProtoc) {
  // The first item names its enum value and the second gives the number 2, as both forms are
  // accepted. Of the oneof, only note is set.
  Ok(lua_, R"LUA(
    WIRE = pb.encode("game.Bag", {
      owner = 123456789012, weight = 2.5, locked = true, note = "hi",
      items = {{id = 1, kind = "KIND_SWORD", name = "blade"}, {id = 2, kind = 2}},
      counts = {gold = 7}, blob = "\0\1\2", deltas = {-1, 5},
    })
  )LUA");
  // The temporary stream closes at the end of the statement, so the file is complete before protoc
  // reads it.
  std::ofstream(dir_.path() / "wire.bin", std::ios::binary) << GlobalString("WIRE");
  ProcResult r = Shell("cd " + dir_.str() + " && protoc --decode=game.Bag bag.proto < wire.bin");
  ASSERT_EQ(r.status, 0) << r.output;
  // protoc prints fields by field number, whatever the order in the Lua table. The second item has
  // no name line because none was set, its kind 2 comes back as KIND_SHIELD, and -1 among the
  // deltas shows that the zigzag form was written.
  EXPECT_EQ(r.output,
            "owner: 123456789012\n"
            "items {\n  id: 1\n  kind: KIND_SWORD\n  name: \"blade\"\n}\n"
            "items {\n  id: 2\n  kind: KIND_SHIELD\n}\n"
            "counts {\n  key: \"gold\"\n  value: 7\n}\n"
            "blob: \"\\000\\001\\002\"\n"
            "weight: 2.5\n"
            "locked: true\n"
            "note: \"hi\"\n"
            "deltas: -1\n"
            "deltas: 5\n");
}

TEST_F(PbModule, ProtocEncodedBytesDecodeWithDefaults) {
  // The name, weight, locked, blob, note and deltas fields are left out on purpose; the script
  // below checks what decode puts in their place.
  std::ofstream(dir_.path() / "text.txt")
      << "owner: -5 items { id: 9 kind: KIND_SHIELD } code: 77 counts { key: \"a\" value: 1 }";
  ProcResult r =
      Shell("cd " + dir_.str() + " && protoc --encode=game.Bag bag.proto < text.txt > wire2.bin");
  ASSERT_EQ(r.status, 0) << r.output;
  SetGlobalBytes("WIRE2", Slurp(dir_.path() / "wire2.bin"));
  // Plain fields missing from the bytes come out as their defaults and a missing repeated field as
  // an empty table, so scripts need no nil checks for them. A oneof member that was not sent stays
  // nil, which is how a script tells which one is set. Enum values come back as names.
  Ok(lua_, R"LUA(
    local m = assert(pb.decode("game.Bag", WIRE2))
    assert(m.owner == -5)
    assert(#m.items == 1 and m.items[1].id == 9 and m.items[1].kind == "KIND_SHIELD")
    assert(m.items[1].name == "")          -- unset: its default
    assert(m.weight == 0 and m.locked == false and m.blob == "")
    assert(m.code == 77 and m.note == nil)  -- only the oneof member that is set
    assert(m.counts.a == 1 and #m.deltas == 0)
  )LUA");
}

TEST_F(PbModule, MisuseRaisesAndMalformedBytesGiveNil) {
  // Two kinds of failure are kept apart. Mistakes in the calling script, such as an unknown type
  // or field or a value of the wrong kind or range (2^40 does not fit an int32), raise an error.
  // Bad data does not raise: decode returns nil and a message, load returns false and a message.
  // The three bytes 255 are malformed because each has its continuation bit set, so the first tag
  // never ends.
  Ok(lua_, R"LUA(
    local function fails(f, ...) local ok, e = pcall(f, ...); assert(not ok); return e end
    assert(fails(pb.encode, "game.Nope", {}):find("unknown message type 'game.Nope'"))
    assert(fails(pb.encode, "game.Item", {idd = 1}):find("game.Item has no field 'idd'"))
    assert(fails(pb.encode, "game.Item", {id = "x"}):find("game.Item.id: number expected"))
    assert(fails(pb.encode, "game.Item", {kind = "KIND_AXE"}):find("not a value of game.Kind"))
    assert(fails(pb.encode, "game.Item", {id = 2 ^ 40}):find("out of range"))
    local m, err = pb.decode("game.Item", "\255\255\255")
    assert(m == nil and err:find("malformed game.Item"))
    local ok, e = pb.load("not a descriptor set at all")
    assert(ok == false and e:find("pb.load"))
    assert(pb.load(DESC))                  -- loading the same files again is harmless
  )LUA");
}

}  // namespace
