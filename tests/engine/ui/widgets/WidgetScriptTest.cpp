// What scripts see of the widgets: their members and their events through the real machine.
#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/ui/widgets/Button.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;

namespace {

// Runs Lua chunks against live widgets and checks that scripts can set values, add listeners and
// receive events, both from Invoke and from a real tap. The chunks of a test share one LuaState,
// so globals set by one are still there for the next. A failed Lua assert comes back as the error
// from Run. The second test covers the C++ side of removing a listener by its callable.
class WidgetScriptTest : public wtest::WidgetTest {};

// Takes the place of a script function: it ignores its arguments, counts the calls and returns an
// empty value.
struct Counter final : reflect::Callable {
  int calls = 0;
  reflect::Value Call(std::span<const reflect::Value>) override {
    ++calls;
    return {};
  }
};

TEST_F(WidgetScriptTest, ScriptsListenToWidgetEventsAndSetTheirValues) {
  Rect("Button", 100, 100, 200, 80);
  Frames(1);
  lua::LuaState lua;
  // One Invoke runs both listeners, so clicks becomes 1 + 10 = 11. The slider rounds 2.6 to 3, and
  // 3 of 4 gives 0.75. The event system is still nil at the end because no pointer has been used.
  auto err = lua.Run(R"LUA(
    local go = GameObject.Find("Canvas/Button")
    local b = go:AddComponent("Button")
    clicks = 0
    local function onClick() clicks = clicks + 1 end
    b.onClick:AddListener(onClick)
    b.onClick:AddListener(function() clicks = clicks + 10 end)
    assert(b.onClick.listenerCount == 2)
    b.onClick:Invoke()
    assert(clicks == 11)
    assert(not pcall(b.onClick.AddListener, b.onClick, 5), "a function is required")

    local t = go:AddComponent("Toggle")  -- a second selectable, for its events
    local seen
    t.onValueChanged:AddListener(function(on) seen = on end)
    t.isOn = true
    assert(seen == true and t.isOn)

    local s = GameObject.New("S"):AddComponent("Slider")
    s.maxValue = 4
    s.wholeNumbers = true
    local v
    s.onValueChanged:AddListener(function(x) v = x end)
    s.value = 2.6
    assert(v == 3 and s.normalizedValue == 0.75)

    local f = GameObject.New("F"):AddComponent("InputField")
    local typed
    f.onValueChanged:AddListener(function(x) typed = x end)
    f.characterLimit = 3
    f.text = "abcdef"
    assert(typed == "abc" and f.text == "abc" and not f.isFocused)

    assert(EventSystem.current == nil)
  )LUA",
                     "=widgets");
  // Stops the test here on an error, since the later chunks rely on the button and on clicks.
  ASSERT_FALSE(err) << *err;
  // A press replayed into the frame reaches the script listeners.
  Tap(150, 120);
  // The tap adds another 11 to the 11 from Invoke; clicks is a global, so it outlives the first
  // chunk.
  err = lua.Run("assert(clicks == 22, clicks) assert(EventSystem.current ~= nil)", "=after");
  EXPECT_FALSE(err) << *err;
  err = lua.Run(R"LUA(
    local b = GameObject.Find("Canvas/Button"):GetComponent("Button")
    b.onClick:RemoveAllListeners()
    assert(b.onClick.listenerCount == 0)
  )LUA",
                "=remove");
  EXPECT_FALSE(err) << *err;
}

TEST_F(WidgetScriptTest, AListenerIsRemovedByTheCallableItWasAddedWith) {
  Button* b = Rect("Button", 100, 100, 200, 80)->gameObject()->AddComponent<Button>();
  auto counter = std::make_shared<Counter>();
  reflect::CallablePtr callable = counter;
  int others = 0;
  // The second argument is the key for removal. The lambda merely wraps the callable and could not
  // be matched against it later.
  b->onClick().AddListener([callable] { callable->Call({}); }, callable);
  b->onClick().AddListener([&] { ++others; });
  b->onClick().Invoke();
  EXPECT_TRUE(b->onClick().RemoveListener(callable));
  // The listener is already gone, so a repeated removal returns false.
  EXPECT_FALSE(b->onClick().RemoveListener(callable));
  b->onClick().Invoke();
  EXPECT_EQ(counter->calls, 1);
  // The listener added without a key is untouched by the removal and runs both times.
  EXPECT_EQ(others, 2);
}

}  // namespace
