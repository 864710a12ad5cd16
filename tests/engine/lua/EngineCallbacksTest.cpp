// The engine's own callbacks as scripts hand them in: each is raised where the engine meets
// its event, reads back as the function handed in, and is forgotten when the machine's
// callbacks are cleared (what the shell does when it closes its machine at a Restart).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/Input.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/render/DrawListBuilder.h"
#include "engine/runtime/AppEvents.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/ScriptCallbacks.h"
#include "engine/ui/Text.h"
#include "engine/ui/layout/HorizontalLayoutGroup.h"
#include "engine/ui/widgets/InputField.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;

namespace {

// The variables, as scripts reach them.
const char* kCallbackVariables[] = {
    "Application.logMessageReceived",        "Application.lowMemory", "Canvas.willRenderCanvases",
    "RectTransform.reapplyDrivenProperties", "Camera.onPreRender",    "Camera.onPostRender",
};

// Shares one Lua machine between the C++ side of a test and its scripts: a test hands in handlers
// through Ok, raises the event from C++ or by running frames, then asserts in Lua on the globals
// the handlers filled.
class EngineCallbacksTest : public wtest::WidgetTest {
 protected:
  // The callbacks are cleared while the machine is still alive, since the lua member is destroyed
  // only after TearDown has returned. The display goes too, because a test may have installed its
  // own renderer there.
  void TearDown() override {
    ScriptCallbacks::ClearAll();
    render::Display::Shutdown();
    WidgetTest::TearDown();
  }
  // A failed Lua assert comes back as the error of Run and is reported here. ASSERT_FALSE leaves
  // only this helper, so the test itself carries on with its next step.
  void Ok(const std::string& code) {
    auto err = lua.Run(code, "=test");
    ASSERT_FALSE(err) << *err;
  }
  // Globals such as LINES or N survive from one Ok to the next; a chunk's locals do not.
  lua::LuaState lua;
};

TEST_F(EngineCallbacksTest, EachReadsBackAsTheFunctionHandedInUntilCleared) {
  // F is a new function on each pass, so the comparison holds only if the variable gives back this
  // very function and not a wrapper around it.
  for (const char* v : kCallbackVariables) {
    SCOPED_TRACE(v);
    Ok(std::string("F = function() end; ") + v + " = F; assert(" + v + " == F)");
  }
  ScriptCallbacks::ClearAll();
  for (const char* v : kCallbackVariables) Ok(std::string("assert(") + v + " == nil, '" + v + "')");
}

TEST_F(EngineCallbacksTest, LogLinesReachTheHandlerOnTheMainThreadButNotItsOwn) {
  Ok(R"LUA(
    LINES = {}
    Application.logMessageReceived = function(text, stack, kind)
      LINES[#LINES + 1] = kind .. ":" .. text
      print("seen " .. text)  -- the handler's own line is not handed back to it
    end
  )LUA");
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");
  Ok("assert(#LINES == 0, 'lines wait for the frame')");
  // The second frame gives the lines printed by the handler during the first a chance to arrive; a
  // count still at 3 shows that they do not.
  Frames(2);
  Ok(R"LUA(
    assert(#LINES == 3, #LINES)
    assert(LINES[1] == "3:one" and LINES[2] == "2:two" and LINES[3] == "0:three")
    Application.logMessageReceived = nil
  )LUA");
  Log::Info("four");
  Frames(1);
  Ok("assert(#LINES == 3)");
}

TEST_F(EngineCallbacksTest, AFloodOfLinesIsBoundedAndCounted) {
  Ok("N = 0; Application.logMessageReceived = function(t) N = N + 1; LAST = t end");
  // No frame runs inside the loop, so all the lines compete for the same pending queue. Five
  // exceed the limit, and the handler is called once for each line kept plus once for the closing
  // line that counts the 5 dropped.
  for (size_t i = 0; i < AppEvents::kMaxPendingLogLines + 5; ++i) Log::Info("x");
  Frames(1);
  Ok("assert(N == " + std::to_string(AppEvents::kMaxPendingLogLines + 1) + ", N)");
  Ok("assert(LAST == '5 log lines were not handed to logMessageReceived', LAST)");
}

TEST_F(EngineCallbacksTest, LowMemoryAndTheAdvertisingAnswerCallTheirHandlers) {
  Ok("LOW = 0; Application.lowMemory = function() LOW = LOW + 1 end");
  // The handler runs inside this call: LOW is already 1 with no frame in between, unlike the
  // advertising answer, which needs one.
  AppEvents::RaiseLowMemory();
  Ok(R"LUA(
    assert(LOW == 1)
    assert(Application.RequestAdvertisingIdentifierAsync(function(id, tracking, err)
      AD = {id, tracking, err}
    end))
    assert(AD == nil, 'the answer comes a frame later')
    assert(not Application.RequestAdvertisingIdentifierAsync(nil))
  )LUA");
  Frames(1);
  Ok(R"LUA(
    assert(AD[1] == "" and AD[2] == false)
    assert(AD[3] == "no advertising identifier on this platform")
  )LUA");
}

TEST_F(EngineCallbacksTest, CanvasRebuildAndDrivenLayoutsAreAnnouncedInTheLayoutStep) {
  RectTransform* row = Rect("Row", 0, 0, 300, 40);
  row->gameObject()->AddComponent<HorizontalLayoutGroup>();
  Rect("A", 0, 0, 10, 10, row);
  // Lays the row out before the handlers are set, so that this first layout is not counted below.
  Frames(1);
  Ok(R"LUA(
    CANVAS, DRIVEN = 0, {}
    Canvas.willRenderCanvases = function() CANVAS = CANVAS + 1 end
    RectTransform.reapplyDrivenProperties = function(rt) DRIVEN[#DRIVEN + 1] = rt.name end
  )LUA");
  Frames(2);
  Ok("assert(CANVAS == 2, CANVAS); assert(#DRIVEN == 0, 'nothing was laid out again')");
  // A new child forces the row to be laid out again. The handler gets the layout's own
  // RectTransform, Row, once, and not the children it places.
  Rect("B", 0, 0, 10, 10, row);
  Frames(1);
  Ok("assert(CANVAS == 3); assert(#DRIVEN == 1 and DRIVEN[1] == 'Row', DRIVEN[1])");
}

TEST_F(EngineCallbacksTest, CamerasAreAnnouncedAroundEachDrawnFrame) {
  auto owned = std::make_unique<gstest::RecordingRenderer>();
  // Display takes ownership of the renderer, so this plain pointer is good only until TearDown
  // shuts the display down.
  gstest::RecordingRenderer* r = owned.get();
  render::Display::Use(std::move(owned));
  GameObject::Create("Main Camera")->AddComponent<Camera>();
  Ok(R"LUA(
    SEEN = {}
    Camera.onPreRender = function(c) SEEN[#SEEN + 1] = "pre " .. c.gameObject.name end
    Camera.onPostRender = function(c) SEEN[#SEEN + 1] = "post " .. c.gameObject.name end
  )LUA");
  Frames(1);
  ASSERT_EQ(r->drawn.size(), 1u);
  Ok("assert(#SEEN == 2 and SEEN[1] == 'pre Main Camera' and SEEN[2] == 'post Main Camera')");
  Frames(1);  // the same frame again is not drawn, and not announced
  Ok("assert(#SEEN == 2, #SEEN)");
}

TEST_F(EngineCallbacksTest, ATextFieldAsksItsValidatorAboutEachTypedCharacter) {
  RectTransform* rt = Rect("Field", 100, 100, 300, 40);
  auto* f = rt->gameObject()->AddComponent<InputField>();
  f->SetTextComponent(RectTransform::CreateUIObject("Text", rt)->AddComponent<Text>());
  Frames(1);
  Ok(R"LUA(
    ASKED = {}
    local field = GameObject.Find("Field"):GetComponent("InputField")
    V = function(text, index, added)
      ASKED[#ASKED + 1] = text .. "|" .. index .. "|" .. added
      if added == "x" then return "" end
      return added:upper()
    end
    field.onValidateInput = V
    assert(field.onValidateInput == V)
  )LUA");
  f->ActivateInputField();
  // The validator sees the text before each character and its result goes in instead: 'a' at 0
  // becomes "A", 'x' at 1 returns "" and adds nothing, so 'b' is asked about at 1 again and the
  // text ends as "AB".
  input::Input::InjectText("axb");
  Frames(1);
  EXPECT_EQ(f->text(), "AB");
  Ok(R"LUA(assert(#ASKED == 3 and ASKED[1] == "|0|a" and ASKED[2] == "A|1|x"
                  and ASKED[3] == "A|1|b", table.concat(ASKED, " ")))LUA");
}

}  // namespace
