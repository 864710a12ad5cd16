// The Lua machine itself: native modules, print, the loader, errors and calls from C++.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"

namespace {

using engine::LogLevel;
using engine::lua::LuaState;

class LuaStateTest : public gstest::EngineTest {};

TEST_F(LuaStateTest, NativeModulesAreLoadedWithoutFiles) {
  LuaState lua;
  // Run hands back an error when the script fails, so an empty result is the pass and a failing
  // Lua assert shows up in the message below. The leading = in the chunk name makes Lua print it
  // as it stands.
  auto err = lua.Run(R"(
    for _, name in ipairs({"pb", "struct", "lpeg", "bit", "cjson", "cjson.safe"}) do
      assert(package.loaded[name], name .. " missing")
      assert(require(name) == package.loaded[name])
    end
    local cjson = require "cjson"
    assert(cjson.encode({1, 2, 3}) == "[1,2,3]")
    assert(cjson.decode('{"a":[1,true]}').a[2] == true)
    local safe = require "cjson.safe"
    local v, e = safe.decode("{bad")
    assert(v == nil and e ~= nil)
    assert(require("bit").band(0xff, 0x0f) == 0x0f)
    local lpeg = require "lpeg"
    assert(lpeg.match(lpeg.C(lpeg.R("az")^1), "hello1") == "hello")
    assert(package.cpath == "")
  )",
                     "=modules");
  EXPECT_FALSE(err) << *err;
}

TEST_F(LuaStateTest, PrintWritesAnInfoLine) {
  engine::LogCapture cap;
  LuaState lua;
  // print joins its arguments with tabs and writes nil and booleans as words, so the call gives
  // one line, not four.
  ASSERT_TRUE(lua.DoString("print('a', 1, nil, true)"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "a\t1\tnil\ttrue"));
}

TEST_F(LuaStateTest, RequireGoesThroughTheLoader) {
  LuaState lua;
  std::vector<std::string> asked;
  // The reader is asked with slashes in place of the dots and without an extension: "Logic.Game"
  // arrives as "Logic/Game". Returning nullopt means there is no such script, which require turns
  // into an error naming the path.
  lua.SetFileReader([&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    if (name == "Logic/Game") return std::string("return {answer = 42}");
    return std::nullopt;
  });
  auto err = lua.Run(R"(
    assert(require("Logic.Game").answer == 42)
    local ok, e = pcall(require, "Missing.Thing")
    assert(not ok and e:find("Missing/Thing", 1, true), e)
  )",
                     "=req");
  EXPECT_FALSE(err) << *err;
  // The whole list is compared, so a second lookup, another spelling of a name or a changed order
  // would fail here too.
  EXPECT_EQ(asked, (std::vector<std::string>{"Logic/Game", "Missing/Thing"}));
}

TEST_F(LuaStateTest, SearchPathsFindLooseScripts) {
  gstest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Logic");
  // The stream is a temporary, closed at the end of this statement, so the script is on disk
  // before the machine looks for it.
  std::ofstream(dir.path() / "Logic" / "Game.lua")
      << "Game = {n = 7}\nfunction Game.Add(a, b) return a + b end\n";
  LuaState lua;
  lua.AddSearchPath(dir.str());
  EXPECT_EQ(lua.FindFile("Logic/Game.lua"), (dir.path() / "Logic" / "Game.lua").string());
  EXPECT_EQ(lua.FindFile("Nope"), std::nullopt);
  // An empty name joined to the search path would give the directory itself, which must not count
  // as a script.
  EXPECT_EQ(lua.FindFile(""), std::nullopt);
  // The name has no extension here, while FindFile above was given the full file name; both reach
  // the same script.
  ASSERT_TRUE(lua.DoFile("Logic/Game"));
  engine::reflect::Value r;
  engine::reflect::Value args[] = {2, 3};
  ASSERT_TRUE(lua.CallFunction("Game.Add", args, &r));
  EXPECT_EQ(r, engine::reflect::Value(5));
  // A name that leads to no function gives false, whether the last part is missing or, as in the
  // next line, the first table is already nil.
  EXPECT_FALSE(lua.CallFunction("Game.Missing"));
  EXPECT_FALSE(lua.CallFunction("Nothing.At.All"));
}

// A reference looks its name up until it finds a function, then keeps that one: a later
// assignment to the name is not seen in that machine.
TEST_F(LuaStateTest, CallByReferenceResolvesOnceFound) {
  LuaState lua;
  // The reference is made from the name alone, before any table called Net exists, so the lookup
  // has to happen at the call.
  LuaState::FunctionRef take("Net.Box.Take");
  struct Case {
    const char* change;  // run before the call
    bool found;
    const char* result;
  };
  // The rows run in order in one machine and build on each other. The third creates the Net.Box
  // table that the fourth defines its function in, and the last two change the name after the
  // function was found, so they still expect the first function's answer. That answer,
  // "7:3:0:true", is the number 7, the length 3 of the bytes, the value 0 of the second byte, and
  // the flag.
  const Case cases[] = {
      {"Net = {}", false, nullptr},
      {"Net = Other", false, nullptr},  // a function where a table is expected
      {"Net = {Box = {Take = 5}}", false, nullptr},
      {"function Net.Box.Take(c, data, flag) return c .. ':' .. #data .. ':' .. data:byte(2) .. "
       "':' .. tostring(flag) end",
       true, "7:3:0:true"},
      {"function Net.Box.Take() return 'replaced' end", true, "7:3:0:true"},
      {"Net = nil", true, "7:3:0:true"},
  };
  // The second row assigns this function to Net, so it must exist before the loop starts.
  ASSERT_FALSE(lua.Run("function Other() end", "=setup"));
  const uint8_t bytes[] = {'a', 0, 'c'};  // an embedded zero byte must cross too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_FALSE(lua.Run(c.change, "=change"));
    engine::reflect::Value got;
    // The return value tells whether a function was found; its result comes back separately
    // through got.
    EXPECT_EQ(lua.Call(take, {int32_t{7}, std::span<const uint8_t>(bytes), true}, &got), c.found);
    if (c.result) {
      EXPECT_EQ(got, engine::reflect::Value(std::string(c.result)));
    }
  }
}

// One reference serves machine after machine, as across a restart: it finds the function in
// each, and outliving them all is harmless.
TEST_F(LuaStateTest, CallByReferenceFollowsANewMachine) {
  LuaState::FunctionRef fn("Game.Step");
  for (int i = 0; i < 3; ++i) {
    LuaState lua;
    // Game does not exist yet in this machine, so the call must find nothing. From the second
    // round on this also shows that the function found in the previous, closed machine is not used
    // again.
    EXPECT_FALSE(lua.Call(fn));
    ASSERT_FALSE(lua.Run("Game = {Step = function(x) return x * " + std::to_string(i + 2) + " end}",
                         "=game"));
    engine::reflect::Value r;
    ASSERT_TRUE(lua.Call(fn, {int64_t{10}}, &r));
    // The factor differs in each round (20, 30, then 40), so an answer from an earlier machine's
    // function could not pass.
    EXPECT_EQ(r, engine::reflect::Value((i + 2) * 10));
  }
  engine::LogCapture cap;
  LuaState lua;
  ASSERT_FALSE(lua.Run("Game = {Step = function() error('step failed') end}", "=game"));
  EXPECT_TRUE(lua.Call(fn));  // a raising call is logged, as by name
  bool logged = false;
  for (const auto& line : cap.Lines())
    logged = logged || line.text.find("step failed") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(LuaStateTest, ErrorsAreLoggedWithFileLineAndTraceback) {
  engine::LogCapture cap;
  LuaState lua;
  lua.SetFileReader([](const std::string& name) -> std::optional<std::string> {
    // Boom sits on the second line of the script so that the line number in the message can be
    // told from a default of 1.
    if (name == "Bad") return std::string("local x = 1\nfunction Boom() error('kaboom') end\n");
    if (name == "Syntax") return std::string("this is not lua");
    return std::nullopt;
  });
  ASSERT_TRUE(lua.DoFile("Bad"));
  // True although Boom raises: the function was found and called, and the error goes to the log. A
  // script that does not compile makes DoFile below return false.
  EXPECT_TRUE(lua.CallFunction("Boom"));
  EXPECT_FALSE(lua.DoFile("Syntax"));
  bool sawBoom = false, sawSyntax = false;
  for (const auto& line : cap.Lines()) {
    // Message and traceback must stand in the same log entry, so both are looked for in one line.
    // "Bad:2:" is the name given to the reader followed by the line of the error call.
    if (line.text.find("Bad:2: kaboom") != std::string::npos &&
        line.text.find("stack traceback") != std::string::npos)
      sawBoom = true;
    if (line.text.find("Syntax:1:") != std::string::npos) sawSyntax = true;
  }
  EXPECT_TRUE(sawBoom);
  EXPECT_TRUE(sawSyntax);
}

}  // namespace
