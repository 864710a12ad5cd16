// ByteBuffer from scripts: buffers the scripts make, and the buffers incoming messages reach
// Network.OnSocket in, live on the script side until C++ needs them; these tests hold them to
// the C++ object's results and errors, and to its identity once handed over.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/network/ByteBuffer.h"
#include "shell/script/LuaManager.h"

namespace bufferprobe {

using LuaFramework::ByteBuffer;

// C++ buffers handed to scripts, and buffers handed back.
struct BufferSource {
  // Static, so it keeps its buffer alive across tests until someone resets it; the tests use it to
  // look at the very object a script passed in.
  static inline std::shared_ptr<ByteBuffer> kept;
  static std::shared_ptr<ByteBuffer> Writer() { return std::make_shared<ByteBuffer>(); }
  // A buffer made from bytes is a reader and one made without arguments is a writer; the two modes
  // do not mix.
  static std::shared_ptr<ByteBuffer> Reader(const engine::reflect::Bytes& b) {
    return std::make_shared<ByteBuffer>(std::string_view(b.data));
  }
  static void Keep(std::shared_ptr<ByteBuffer> b) { kept = std::move(b); }
};

// Scripts reach these functions as LuaTest.BufferSource.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<BufferSource>("BufferSource")
      .Module("LuaTest")
      .Method("Writer", &BufferSource::Writer)
      .Method("Reader", &BufferSource::Reader)
      .Method("Keep", &BufferSource::Keep);
}

}  // namespace bufferprobe

namespace {

using bufferprobe::BufferSource;
using LuaFramework::ByteBuffer;

class ByteBufferLuaTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    gstest::EngineTest::SetUp();
    // Only OUTCOME is global; the helpers stay local to this chunk. A result starts with pcall's
    // own flag, and strings are shown in hex, so a body returning 'hi' gives "boolean:true
    // s:6869". Errors are shown the same way, which lets messages be compared as well. Numbers use
    // 17 significant digits, enough to tell any two doubles apart.
    Ok(R"LUA(
      local BB, Source = LuaFramework.ByteBuffer, LuaTest.BufferSource
      local function hex(s)
        return (s:gsub(".", function(c) return string.format("%02X", c:byte()) end))
      end
      local function show(v)
        if type(v) == "string" then return "s:" .. hex(v) end
        if type(v) == "number" then return "n:" .. string.format("%.17g", v) end
        return type(v) .. ":" .. tostring(v)
      end
      -- The reader an incoming message over the bytes reaches Network.OnSocket in.
      local function delivered(wire)
        local saved, got = Network, nil
        Network = {OnSocket = function(code, buffer) got = buffer end}
        BB.Deliver(104, wire)
        Network = saved
        return got
      end
      -- Runs the case's body 100 times (so it is compiled) with a fresh buffer each time:
      -- a writer, or a reader over `wire`, made by the script side, by C++, or delivered as
      -- an incoming message.
      function OUTCOME(side, kind, wire, body)
        local f = assert(loadstring("local b, BB = ... " .. body, "=case"))
        local seen
        for _ = 1, 100 do
          local b
          if side == "script" then
            b = kind == "w" and BB.New() or BB.New(wire)
          elseif side == "delivered" then
            b = delivered(wire)
          else
            b = kind == "w" and Source.Writer() or Source.Reader(wire)
          end
          local r = {pcall(f, b, BB)}
          for i = 1, #r do r[i] = show(r[i]) end
          local text = table.concat(r, " ")
          if seen and seen ~= text then return "unstable: " .. seen .. " then " .. text end
          seen = text
        end
        return seen
      end
    )LUA");
  }
  void Ok(const char* code) {
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  // Runs OUTCOME and returns its text. Both a normal return and an error leave exactly one value
  // on the stack, so a single pop balances either path.
  std::string Outcome(const char* side, const char* kind, const std::string& wire,
                      const char* body) {
    lua_State* L = lua.L();
    lua_getglobal(L, "OUTCOME");
    lua_pushstring(L, side);
    lua_pushstring(L, kind);
    // The wire may contain zero bytes, so it is pushed with its length; lua_pushstring would stop
    // at the first zero.
    lua_pushlstring(L, wire.data(), wire.size());
    lua_pushstring(L, body);
    std::string text;
    // Errors raised by a case's body are caught inside OUTCOME. This prefix marks a failure around
    // it, such as a body that does not parse.
    if (lua_pcall(L, 4, 1, 0) != 0) text = "harness: ";
    // lua_tostring gives null for a value that is neither a string nor a number, and a null must
    // not be appended to a std::string.
    text += lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  }
  engine::lua::LuaState lua;
};

struct ScriptCase {
  const char* kind;  // "w": a new writer; "r": a reader over wire
  // A std::string and not a C string, because many wires hold zero bytes and need their length
  // kept.
  std::string wire;
  const char* body;
};

TEST_F(ByteBufferLuaTest, ScriptBuffersGiveTheCppResultsAndErrors) {
  // One value for each fixed-size read, in the order of the case that uses it: 1 + 2 + 4 + 8 + 4 +
  // 8 = 27 bytes. The length is spelled out because the literal contains zeros.
  const std::string fixed(
      "\xFE\x01\x80\x01\x02\x03\x04\x08\x07\x06\x05\x04\x03\x02\x81"
      "\xC0\x20\x00\x00\x3F\xF0\x00\x00\x00\x00\x00\x00",
      27);
  // The escape before "hi" ends there only because h is not a hex digit. Text starting with a
  // digit or a to f would be swallowed into the escape, so such a literal has to be split.
  const std::string arrays("\x02\x00hi\x00\x00\x00\x03\x0A\x00\x0B\x00\x00\x00\x00", 15);
  // The table holds no expected values: the C++ object's outcome is the reference. Many bodies end
  // in a pcall of one more operation, which also compares the position or state left behind. The
  // string of 65539 bytes is longer than its two-byte length can count, so that case returns the
  // total size and the first four bytes.
  const ScriptCase cases[] = {
      {"w", "",
       "b:WriteByte(1) b:WriteByte(255) b:WriteByte(256) b:WriteByte(-1) "
       "b:WriteByte(2.7) return b:ToBytes()"},
      {"w", "",
       "b:WriteShort(1) b:WriteShort(-2) b:WriteShort(65535) b:WriteShort(32768) "
       "b:WriteShort(-32769) b:WriteShort(1.9) return b:ToBytes()"},
      {"w", "",
       "b:WriteInt(1) b:WriteInt(-2) b:WriteInt(0x01020304) b:WriteInt(4294967295) "
       "b:WriteInt(2^31) b:WriteInt(-2.5) return b:ToBytes()"},
      {"w", "",
       "b:WriteLong(1) b:WriteLong(-1) b:WriteLong(2^53) b:WriteLong(-2^62) "
       "b:WriteLong(0.5) return b:ToBytes()"},
      {"w", "",
       "b:WriteFloat(1) b:WriteFloat(-2.5) b:WriteFloat(0.1) b:WriteFloat(1e40) "
       "b:WriteFloat(-0.0) b:WriteFloat(1/0) return b:ToBytes()"},
      {"w", "",
       "b:WriteDouble(1) b:WriteDouble(-0.1) b:WriteDouble(1e308) "
       "b:WriteDouble(5e-324) return b:ToBytes()"},
      {"w", "",
       "b:WriteString('abc') b:WriteString('') b:WriteString('\228\184\173') "
       "b:WriteBytes('a\\0b') b:WriteBuffer('') return b:ToBytes()"},
      // Past the first 64 bytes the buffer grows; snapshots stay separate.
      {"w", "",
       "b:WriteString(string.rep('x', 300)) local a = b:ToBytes() "
       "for i = 1, 100 do b:WriteInt(i) end b:Flush() return a, b:ToBytes()"},
      {"w", "", "b:WriteString(string.rep('y', 65539)) return #b:ToBytes(), b:ToBytes():sub(1, 4)"},
      {"r", fixed,
       "return b:ReadByte(), b:ReadShort(), b:ReadInt(), b:ReadLong(), "
       "b:ReadFloat(), b:ReadDouble()"},
      {"r", arrays, "return b:ReadString(), b:ReadBytes(), b:ReadBuffer(), b:ReadByte()"},
      {"r", std::string(200, '\x01'),
       "local s = 0 for i = 1, 50 do s = s + b:ReadInt() end "
       "return s, pcall(b.ReadByte, b)"},
      // Bodies cut short come back short; lengths and fixed fields past the end raise.
      {"r", std::string("\xFF\xFF\x61", 3), "return b:ReadString(), pcall(b.ReadByte, b)"},
      {"r", std::string("\x00\x00\x00\x05\x0A\x0B", 6), "return b:ReadBytes()"},
      {"r", std::string("\x01", 1), "return b:ReadShort()"},
      {"r", std::string("\x01\x02\x03", 3), "return b:ReadInt()"},
      {"r", std::string(7, '\x01'), "return b:ReadLong()"},
      {"r", std::string(3, '\x01'), "return b:ReadFloat()"},
      {"r", std::string(7, '\x01'), "return b:ReadDouble()"},
      {"r", std::string("\x01", 1), "return b:ReadString()"},
      {"r", std::string("\x00\x00\x00", 3), "return b:ReadBuffer()"},
      {"r", std::string("\xFF\xFF\xFF\xFF\x01", 5), "return pcall(b.ReadBytes, b), b:ReadByte()"},
      {"r", "", "return b:ReadByte()"},
      // The other mode's operations, closed buffers, bad arguments.
      {"r", "abcd", "b:WriteByte(1)"},
      {"r", "abcd", "return b:ToBytes()"},
      {"w", "", "b:WriteInt(0) return b:ReadByte()"},
      {"w", "", "b:Close() return pcall(b.WriteInt, b, 1), pcall(b.Close, b)"},
      {"r", "abcd", "b:Close() return b:ReadByte()"},
      {"w", "", "b:WriteByte('x')"},
      {"w", "", "b:WriteByte()"},
      {"w", "", "b:WriteByte(1, 2)"},
      {"w", "", "b:WriteString(12) return b:ToBytes()"},
      {"w", "", "b:WriteBytes(12)"},
      {"w", "", "BB.WriteByte(1)"},
      {"w", "", "BB.WriteByte()"},
      {"w", "", "return BB.New(1, 2)"},
      {"w", "", "return BB.New(5)"},
      {"w", "", "return tostring(b), b.nothing"},
      {"r", "abcd", "return tostring(b), b.nothing, type(b.ReadInt)"},
      {"r", std::string(64, '\x7F'), "return b:ReadString(), pcall(b.ReadByte, b)"},
      {"r", std::string(300, '\x01'), "return b:ReadString(), b:ReadInt(), pcall(b.ReadLong, b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string script = Outcome("script", c.kind, c.wire, c.body);
    const std::string cpp = Outcome("cpp", c.kind, c.wire, c.body);
    EXPECT_EQ(script, cpp);
    // Checked on its own, since two sides that wavered in the same way would still compare equal.
    EXPECT_EQ(script.find("unstable"), std::string::npos) << script;
    // A delivered buffer is a reader, so the writer cases have no such variant.
    if (c.kind[0] == 'r') {
      EXPECT_EQ(Outcome("delivered", c.kind, c.wire, c.body), cpp);
    }
  }
}

TEST_F(ByteBufferLuaTest, HandedOverBufferIsOneObjectWithCpp) {
  Ok(R"LUA(
    local BB, Source = LuaFramework.ByteBuffer, LuaTest.BufferSource
    W = BB.New()
    W:WriteShort(7)
    Source.Keep(W)
  )LUA");
  ASSERT_TRUE(BufferSource::kept);
  // A second reference, kept so that later hand-overs can be compared with this very object.
  std::shared_ptr<ByteBuffer> first = BufferSource::kept;
  // WriteShort puts the low byte first: 7 becomes 07 00.
  EXPECT_EQ(first->ToBytes(), (std::vector<uint8_t>{0x07, 0x00}));
  first->WriteByte(9);  // written by C++, seen by the script
  Ok(R"LUA(
    assert(W:ToBytes() == "\7\0\9")
    W:WriteByte(1)
    LuaTest.BufferSource.Keep(W)
  )LUA");
  // Handing the same script buffer over again yields the same object, not a second one with equal
  // bytes.
  EXPECT_EQ(BufferSource::kept, first);
  EXPECT_EQ(first->ToBytes(), (std::vector<uint8_t>{0x07, 0x00, 0x09, 0x01}));
  first->Close();  // as the network manager does after sending
  // A method called directly by pcall raises without a position, while a call from a script
  // function gets "test:4:" in front. The 4 counts the chunk's lines, the empty first one
  // included, so adding a line above changes the expected text. W is a writer, yet ReadByte
  // complains about the close, so that check comes before the one for the mode.
  Ok(R"LUA(
    local ok, e = pcall(W.WriteByte, W, 1)
    assert(not ok and e == "LuaFramework.ByteBuffer:WriteByte: ByteBuffer: WriteByte() after Close()", e)
    ok, e = pcall(function() W:ReadByte() end)
    assert(not ok and e == "test:4: LuaFramework.ByteBuffer:ReadByte: ByteBuffer: ReadByte() after Close()", e)
  )LUA");

  // A reader keeps its place across the hand-over, in both directions.
  Ok(R"LUA(
    local r = LuaFramework.ByteBuffer.New(string.rep("\1\2", 40))
    assert(r:ReadByte() == 1)
    LuaTest.BufferSource.Keep(r)
    R = r
  )LUA");
  // The reader is a new object, so kept no longer points at the closed writer.
  ASSERT_NE(BufferSource::kept, first);
  EXPECT_EQ(BufferSource::kept->ReadByte(), 2);
  Ok("assert(R:ReadShort() == 0x0201)");
  // A read that fails must not move the position. After one byte two are left, too few for
  // ReadInt; the following ReadShort still finds 02 03 and gives 0x0302.
  Ok(R"LUA(
    local r = LuaFramework.ByteBuffer.New("\1\2\3")
    r:ReadByte()
    local ok, e = pcall(r.ReadInt, r)  -- past the end: handed to C++, which raises
    assert(not ok and e:find("ByteBuffer: end of data"), e)
    assert(r:ReadShort() == 0x0302)
  )LUA");
  // kept is static and would otherwise carry this buffer into the next test.
  BufferSource::kept.reset();
}

TEST_F(ByteBufferLuaTest, BuffersSurviveCollectionAndKeepTheirBytes) {
  // Each pass leaves its writer as garbage and runs a full collection, so the readers must hold
  // bytes of their own. WriteInt stores the high byte first and ReadInt takes the low byte first,
  // so 1 is written as 00 00 00 01 and read as 0x01000000, which is 16777216. With i up to 120 the
  // product stays below 2^31.
  Ok(R"LUA(
    local BB = LuaFramework.ByteBuffer
    local readers = {}
    for i = 1, 120 do
      local w = BB.New()
      w:WriteString(string.rep(string.char(65 + i % 26), 100 + i))
      w:WriteInt(i)
      readers[i] = BB.New(w:ToBytes())
      collectgarbage()
    end
    for i = 1, 120 do
      local s = readers[i]:ReadString()
      assert(#s == 100 + i and s:byte(1) == 65 + i % 26, i)
      assert(readers[i]:ReadInt() == i * 16777216, i)
    end
  )LUA");
}

// Messages handed to the scripts the way the game connection hands them, through the script
// host: Network.OnSocket gets a reader over a copy, which outlives the call and the bytes.
class IncomingMessageTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    gstest::EngineTest::SetUp();
    // The facade is a singleton shared by the whole process; dropping and clearing it first keeps
    // managers of an earlier test out of this one.
    LuaFramework::AppFacade::SetInstance(nullptr);
    LuaFramework::AppFacade::Instance()->Clear();
    host_ = engine::GameObject::Create("GameManager");
    LuaFramework::AppFacade::Instance()->AddManager<LuaFramework::LuaManager>("LuaManager");
    lua_ = LuaFramework::AppFacade::Instance()->GetManager<LuaFramework::LuaManager>("LuaManager");
    lua_->lua->Start();
  }
  void TearDown() override {
    // The handle gives null if a test has already destroyed the object. Destruction is immediate
    // because no frame follows that would carry out a deferred one.
    if (host_.Get()) engine::Object::DestroyImmediate(host_.Get());
    LuaFramework::AppFacade::Instance()->Clear();
    LuaFramework::AppFacade::SetInstance(nullptr);
    // Released while the engine is still up, in case a test stopped before it was done with the
    // buffer.
    BufferSource::kept.reset();
    gstest::EngineTest::TearDown();
  }
  void Ok(const char* code) {
    auto err = lua_->lua->Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  static void Deliver(const std::string& bytes) {
    std::vector<uint8_t> message(bytes.begin(), bytes.end());
    ByteBuffer::HandToScripts(104, message);
    std::fill(message.begin(), message.end(), 0);  // the connection reuses its memory
  }
  engine::Handle<engine::GameObject> host_;
  // Borrowed from the facade, not owned here; it must not be used once TearDown has begun.
  LuaFramework::LuaManager* lua_ = nullptr;
};

TEST_F(IncomingMessageTest, KeptReadersReadTheirOwnBytesAfterTheCall) {
  Ok(R"LUA(
    Network = {}
    KEPT = {}
    function Network.OnSocket(code, buffer)
      KEPT[#KEPT + 1] = {code = code, buffer = buffer, first = buffer:ReadShort()}
    end
  )LUA");
  // One message that fits the buffer's own bytes, one that does not.
  const std::string small("\x05\x00\x02\x00hi\x00\x00\x80\x3F", 10);
  // 06 00 is the short, and 2C 01 is the length 0x012C = 300 of the run of z. The double behind it
  // is stored high byte first, unlike the short and the length.
  std::string big("\x06\x00\x2C\x01", 4);
  big += std::string(300, 'z') + std::string("\x40\x09\x21\xFB\x54\x44\x2D\x18", 8);
  // Both messages arrive before either is read further, so a reader sharing memory with the next
  // delivery would show the wrong bytes.
  Deliver(small);
  Deliver(big);
  Ok(R"LUA(
    collectgarbage()
    collectgarbage()
    local a, b = KEPT[1], KEPT[2]
    assert(#KEPT == 2 and a.code == 104 and b.code == 104)
    assert(a.first == 5 and b.first == 6, a.first .. " " .. b.first)
    assert(tostring(a.buffer) == "LuaFramework.ByteBuffer", tostring(a.buffer))
    assert(a.buffer:ReadString() == "hi")
    local v = a.buffer:ReadInt(); assert(v == 0x3F800000, v)
    local ok, e = pcall(a.buffer.ReadByte, a.buffer)
    assert(not ok and e:find("ByteBuffer: end of data"), e)
    assert(b.buffer:ReadString() == string.rep("z", 300))
    assert(b.buffer:ReadDouble() == 3.141592653589793)
  )LUA");
}

TEST_F(IncomingMessageTest, ReaderPassedBackToCppKeepsItsPlaceAndItsClose) {
  Ok(R"LUA(
    Network = {}
    function Network.OnSocket(code, buffer)
      assert(buffer:ReadByte() == 1)
      LuaTest.BufferSource.Keep(buffer)
      KEPT = buffer
    end
  )LUA");
  // The five bytes are shared out: the script takes 01 in the handler, C++ takes 02, and the
  // script then reads 03 04 as 0x0403.
  Deliver(std::string("\x01\x02\x03\x04\x00", 5));
  ASSERT_TRUE(BufferSource::kept);
  EXPECT_EQ(BufferSource::kept->ReadByte(), 2);  // C++ goes on where the script stopped
  Ok("assert(KEPT:ReadShort() == 0x0403)");      // and the script where C++ did
  // The object is still a reader on the C++ side, so asking it for written bytes throws.
  EXPECT_THROW(BufferSource::kept->ToBytes(), std::runtime_error);
  BufferSource::kept->Close();
  Ok(R"LUA(
    local ok, e = pcall(KEPT.ReadByte, KEPT)
    assert(not ok and e == "LuaFramework.ByteBuffer:ReadByte: ByteBuffer: ReadByte() after Close()", e)
  )LUA");
}

TEST_F(IncomingMessageTest, HandlerIsFoundAndFailsAsAnyScriptFunction) {
  engine::LogCapture log;
  Deliver("x");  // no Network table: nothing is called, nothing is logged
  Ok("Network = {}");
  Deliver("x");  // no handler either
  EXPECT_TRUE(log.Lines().empty());
  // The handler closes its buffer before it fails, so the delivery also has to cope with a buffer
  // that is already closed when the call ends.
  Ok(R"LUA(
    function Network.OnSocket(code, buffer)
      buffer:Close()
      error("handler failed on " .. code)
    end
  )LUA");
  // The script error does not reach the caller as an exception; it ends up as a single log line
  // carrying the script's own position.
  Deliver("x");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("test:4: handler failed on 104")) << log.Lines()[0].text;
}

}  // namespace
