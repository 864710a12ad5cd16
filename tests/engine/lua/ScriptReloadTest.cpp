// A changed script run again in a live machine: new functions in the tables the game holds,
// the game's data kept, and a broken version changing nothing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptReload.h"
#include "engine/runtime/Log.h"

using engine::lua::LuaState;
using engine::lua::ReloadScript;

namespace {

class ScriptReloadTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    gstest::EngineTest::SetUp();
    // The machine is made after the base fixture is set up and closed before that is torn down, so
    // it does not outlive what the base provides.
    machine_ = std::make_unique<LuaState>();
    // The map is searched at the time of each request, so a test can add or replace a script after
    // the machine exists.
    lua().SetFileReader([this](const std::string& name) -> std::optional<std::string> {
      auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
  }
  LuaState& lua() { return *machine_; }
  void TearDown() override {
    machine_.reset();
    gstest::EngineTest::TearDown();
  }

  std::map<std::string, std::string> files;
  std::unique_ptr<LuaState> machine_;
};

// A module in the two forms games write: a global table, and a local table it returns (whose
// functions name it through an upvalue).
constexpr const char* kCounterV1 = R"(
Counter = {count = 0, step = 1}
function Counter.Add() Counter.count = Counter.count + Counter.step; return "v1" end
)";
// Differs from the first version in ways a check can tell apart: step is 10 where the live table
// holds 1, label is a new key, and Add counts twice the step. OnReload counts its own calls in the
// table.
constexpr const char* kCounterV2 = R"(
Counter = {count = 0, step = 10, label = "new"}
function Counter.Add() Counter.count = Counter.count + Counter.step * 2; return "v2" end
function Counter.OnReload() Counter.reloads = (Counter.reloads or 0) + 1 end
)";
constexpr const char* kBoxV1 = R"(
local M = {items = {}}
local function push(x) M.items[#M.items + 1] = x end
function M.Put(x) push(x) return #M.items end
return M
)";
// The new push stores its argument twice, so the length that Put returns shows which push ran and
// which items table it reached.
constexpr const char* kBoxV2 = R"(
local M = {items = {}, version = 2}
local function push(x) M.items[#M.items + 1] = x; M.items[#M.items + 1] = x end
function M.Put(x) push(x) return #M.items end
return M
)";

}  // namespace

TEST_F(ScriptReloadTest, NewFunctionsRunOnTheStateTheGameHolds) {
  files["Logic/Counter"] = kCounterV1;
  files["Logic/Box"] = kBoxV1;
  ASSERT_TRUE(lua().DoFile("Logic/Counter"));
  // Box is loaded through require and Counter through DoFile, so both ways of loading are covered.
  // Afterwards Box holds two items and Counter.count is 1.
  ASSERT_FALSE(
      lua().Run("Box = require 'Logic.Box'; Box.Put(1); Box.Put(2); Counter.Add()", "=go"));
  // A script counts as loaded under its slash name, even when require was given the dotted one.
  EXPECT_TRUE(engine::lua::ScriptWasLoaded(lua(), "Logic/Counter"));
  EXPECT_TRUE(engine::lua::ScriptWasLoaded(lua(), "Logic/Box"));
  EXPECT_FALSE(engine::lua::ScriptWasLoaded(lua(), "Logic/Other"));

  // The new text is passed in directly. The files map still holds the first version, so new
  // behaviour cannot come from reading the script again.
  ASSERT_TRUE(ReloadScript(lua(), "Logic/Counter", kCounterV2));
  ASSERT_TRUE(ReloadScript(lua(), "Logic/Box", kBoxV2));
  // Data kept (count 1, step 1, the two items), new keys taken, new code running on the live
  // tables, through globals, `require` and the local functions' upvalues alike; the hook ran.
  auto err = lua().Run(R"(
    assert(Counter.count == 1 and Counter.step == 1, "counter state reset")
    assert(Counter.label == "new", "new key not taken")
    assert(Counter.reloads == 1, "OnReload not called once")
    assert(Counter.Add() == "v2" and Counter.count == 3, "old Add still runs")
    assert(require("Logic.Box") == Box, "require holds another table")
    assert(Box.version == 2, "new key not taken")
    assert(Box.Put(3) == 4, "the new push does not reach the live items")
    assert(Box.items[1] == 1 and Box.items[4] == 3, "items lost")
  )",
                       "=check");
  EXPECT_FALSE(err) << *err;
}

TEST_F(ScriptReloadTest, ABrokenVersionChangesNothingAndSaysWhy) {
  // The two rows fail at different stages: the first never compiles, while the second has already
  // set a global and replaced Add when it raises.
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // part of the message
  } cases[] = {
      {"syntax error", "Counter = {\nfunction Counter.Add(", "Logic/Counter:2"},
      {"error while it runs", "Stray = 1\nfunction Counter.Add() return 'bad' end\nerror('boom')",
       "boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows share one machine, so running the first version again puts Counter back to a count
    // of 0 before each row. The Add that follows makes it 1.
    files["Logic/Counter"] = kCounterV1;
    ASSERT_TRUE(lua().DoFile("Logic/Counter"));
    ASSERT_FALSE(lua().Run("Counter.Add()", "=go"));
    auto reloaded = ReloadScript(lua(), "Logic/Counter", c.text);
    ASSERT_FALSE(reloaded);
    EXPECT_NE(reloaded.error().find(c.error), std::string::npos) << reloaded.error();
    // Add runs once more here, so an untouched count of 1 becomes 2. Stray was assigned before the
    // error in the second row and must not be visible in the live globals.
    auto err = lua().Run(R"(
      assert(Counter.Add() == "v1", "the old version does not run")
      assert(Counter.count == 2, "the state changed")
      assert(Stray == nil, "a global of the failed run leaked")
    )",
                         "=check");
    EXPECT_FALSE(err) << *err;
  }
}

TEST_F(ScriptReloadTest, AFailingHookIsLoggedAndTheReloadStands) {
  files["Logic/Counter"] = kCounterV1;
  ASSERT_TRUE(lua().DoFile("Logic/Counter"));
  // Capturing starts after the first load, so the lines it holds come from the reload and what
  // follows.
  engine::LogCapture cap;
  // The reload succeeds although OnReload raises: the hook runs when the new functions are already
  // in place, and its error goes to the log rather than to the caller.
  ASSERT_TRUE(ReloadScript(lua(), "Logic/Counter",
                           "Counter = {}\nfunction Counter.Add() return 'v3' end\n"
                           "function Counter.OnReload() error('hook broke') end"));
  EXPECT_TRUE(cap.Contains("hook broke"));
  auto err = lua().Run("assert(Counter.Add() == 'v3')", "=check");
  EXPECT_FALSE(err) << *err;
}
