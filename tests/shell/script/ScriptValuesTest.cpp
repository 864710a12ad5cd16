// How values cross between scripts and the shell's variables: a function stored in a
// callback variable reads back as itself, a variable that reads as nil takes nil back, and a
// list read from a variable is a copy of it (written back whole by assignment).
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "shell/ui/bind/IStatus.h"
#include "shell/ui/bind/IText.h"
#include "shell/ui/richtext/EmojiText.h"

namespace {

class ScriptValuesTest : public gstest::EngineTest {
 protected:
  void TearDown() override {
    IStatus::setText = nullptr;
    IText::setText = nullptr;
    EngineTest::TearDown();
  }
  void Ok(const std::string& code) {
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  engine::lua::LuaState lua;
};

TEST_F(ScriptValuesTest, AFunctionInACallbackVariableReadsBackAsItself) {
  // Static and instance variables, held as typed callbacks and as plain callables.
  struct Case {
    const char* holder;
    const char* variable;
  } cases[] = {
      {"IStatus", "setText"},
      {"IText", "setText"},
      {"GameObject.New('a'):AddComponent('IStatus')", "onStatusChanged"},
      {"GameObject.New('b'):AddComponent('CountText')", "endCall"},
      {"GameObject.New('c'):AddComponent('PointClick2DHelper')", "onClickEvent"},
      {"GameObject.New('d'):AddComponent('AnimationEventCall')", "eventCall"},
      {"EmojiText.EmojiText", "onClickEvent"},
      {"EmojiText.EmojiText", "spriteLoad"},
  };
  for (const Case& c : cases) {
    Ok(std::string("local h = ") + c.holder + "\n" + "local f = function() end\n" + "h." +
       c.variable + " = f\n" + "assert(h." + c.variable + " == f, 'read back another value')\n" +
       "assert(h." + c.variable + " == h." + c.variable + ")\n" + "h." + c.variable + " = nil\n" +
       "assert(h." + c.variable + " == nil)");
  }
  Ok("EmojiText.EmojiText.onClickEvent = nil; EmojiText.EmojiText.spriteLoad = nil");
}

TEST_F(ScriptValuesTest, VersionRecordTextsThatReadAsNilTakeNilBack) {
  Ok(R"LUA(
    local v = VersionSpace.VersionConfig.New()
    for _, k in ipairs({"versionChannel", "buildInfo", "bigChannel", "verPub", "verCdn",
                        "tips"}) do
      assert(v[k] == nil, k)
      v[k] = v[k]
      v[k] = (k == "tips") and {"a"} or "x"
      assert(v[k] ~= nil, k)
      v[k] = nil
      assert(v[k] == nil, k)
    end
    -- A text that is never nil does not take nil.
    assert(not pcall(function() v.appName = nil end))
    assert(v.appName == "QEL")
  )LUA");
}

TEST_F(ScriptValuesTest, ListsReadFromVariablesAreCopies) {
  struct Case {
    const char* holder;
    const char* variable;
    const char* list;   // a list of two the variable takes
    const char* first;  // the first element, as a script writes it
  } cases[] = {
      {"GameObject.New('a'):AddComponent('IStatus')", "contents", "{'a', 'b'}", "'a'"},
      {"VersionSpace.VersionConfig.New()", "tips", "{'a', 'b'}", "'a'"},
      {"VersionSpace.VersionConfig.New()", "languages", "{true, false}", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const std::string v = std::string("h.") + c.variable;
    Ok(std::string("local h = ") + c.holder + "\n" + v + " = " + c.list + "\n" + "local l = " + v +
       "\n" + "assert(#l == 2 and l[1] == " + c.first + ")\n" + "l[1] = l[2]\n" + "assert(" + v +
       "[1] == " + c.first + ", 'a read is a copy')\n" + "assert(" + v + " ~= " + v +
       ", 'each read a new copy')\n" + v + " = l\n" + "assert(" + v + "[1] == l[2])");
  }
}

}  // namespace
