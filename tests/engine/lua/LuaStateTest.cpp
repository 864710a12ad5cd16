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
  ASSERT_TRUE(lua.DoString("print('a', 1, nil, true)"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "a\t1\tnil\ttrue"));
}

TEST_F(LuaStateTest, RequireGoesThroughTheLoader) {
  LuaState lua;
  std::vector<std::string> asked;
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
  EXPECT_EQ(asked, (std::vector<std::string>{"Logic/Game", "Missing/Thing"}));
}

TEST_F(LuaStateTest, SearchPathsFindLooseScripts) {
  gstest::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Logic");
  std::ofstream(dir.path() / "Logic" / "Game.lua")
      << "Game = {n = 7}\nfunction Game.Add(a, b) return a + b end\n";
  LuaState lua;
  lua.AddSearchPath(dir.str());
  EXPECT_EQ(lua.FindFile("Logic/Game.lua"), (dir.path() / "Logic" / "Game.lua").string());
  EXPECT_EQ(lua.FindFile("Nope"), std::nullopt);
  EXPECT_EQ(lua.FindFile(""), std::nullopt);
  ASSERT_TRUE(lua.DoFile("Logic/Game"));
  engine::reflect::Value r;
  engine::reflect::Value args[] = {2, 3};
  ASSERT_TRUE(lua.CallFunction("Game.Add", args, &r));
  EXPECT_EQ(r, engine::reflect::Value(5));
  EXPECT_FALSE(lua.CallFunction("Game.Missing"));
  EXPECT_FALSE(lua.CallFunction("Nothing.At.All"));
}

TEST_F(LuaStateTest, ErrorsAreLoggedWithFileLineAndTraceback) {
  engine::LogCapture cap;
  LuaState lua;
  lua.SetFileReader([](const std::string& name) -> std::optional<std::string> {
    if (name == "Bad") return std::string("local x = 1\nfunction Boom() error('kaboom') end\n");
    if (name == "Syntax") return std::string("this is not lua");
    return std::nullopt;
  });
  ASSERT_TRUE(lua.DoFile("Bad"));
  EXPECT_TRUE(lua.CallFunction("Boom"));
  EXPECT_FALSE(lua.DoFile("Syntax"));
  bool sawBoom = false, sawSyntax = false;
  for (const auto& line : cap.Lines()) {
    if (line.text.find("Bad:2: kaboom") != std::string::npos &&
        line.text.find("stack traceback") != std::string::npos)
      sawBoom = true;
    if (line.text.find("Syntax:1:") != std::string::npos) sawSyntax = true;
  }
  EXPECT_TRUE(sawBoom);
  EXPECT_TRUE(sawSyntax);
}

}  // namespace
