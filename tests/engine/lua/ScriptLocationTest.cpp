// Where a machine's script is, noted by a one-shot hook that a request arms.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLocation.h"

namespace {

using engine::lua::LuaState;

TEST(ScriptLocation, InterpretedCodeNotesItsPlaceOnceAndClosedMachinesAreLeftAlone) {
  { LuaState closed; }  // a request after its close must not reach it
  LuaState lua;
  engine::lua::RequestScriptLocation();
  EXPECT_EQ(engine::lua::ScriptLocation(), "");  // nothing has run since the request
  auto err = lua.Run("jit.off()\nlocal n = 0\nfor i = 1, 100000 do n = n + i end\n", "=busy");
  ASSERT_FALSE(err) << *err;
  const std::string noted = engine::lua::ScriptLocation();
  EXPECT_EQ(noted.rfind("stack traceback:", 0), 0u) << noted;
  EXPECT_NE(noted.find("busy:3"), std::string::npos) << noted;
  // The hook went with the note: later code leaves it as it was.
  err = lua.Run("jit.off()\nlocal m = 0\nfor i = 1, 100000 do m = m + i end\n", "=later");
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(engine::lua::ScriptLocation(), noted);
  // A new request forgets the old place.
  engine::lua::RequestScriptLocation();
  EXPECT_EQ(engine::lua::ScriptLocation(), "");
}

}  // namespace
