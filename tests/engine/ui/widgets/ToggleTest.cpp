// Toggles alone and in groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/object/Layout.h"
#include "engine/ui/widgets/Toggle.h"
#include "engine/ui/widgets/ToggleGroup.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;

namespace {

// Checks how toggles switch each other through a shared group, by taps, C++ calls, Lua calls and a
// loaded layout. MakeGroup builds three toggles whose listeners write entries such as "T1+" or
// "T1-" to changes, so a test sees who changed and in what order. States reads the resulting on
// and off flags. Building a group may itself raise events, so tests clear changes before the step
// they want to look at.
class ToggleTest : public wtest::WidgetTest {
 protected:
  // Three toggles side by side (x = 0, 100, 200; 80 wide), each with a checkmark.
  std::vector<Toggle*> MakeGroup(bool allowSwitchOff) {
    group = Rect("Group", 0, 0, 300, 100)->gameObject()->AddComponent<ToggleGroup>();
    group->allowSwitchOff = allowSwitchOff;
    std::vector<Toggle*> ts;
    for (int i = 0; i < 3; ++i) {
      std::string name = "T";
      name += std::to_string(i);
      RectTransform* rt = Rect(name, float(i) * 100, 0, 80, 80, group->transform());
      auto* t = rt->gameObject()->AddComponent<Toggle>();
      t->SetGraphic(MakeImage(rt, name + "check", 10, 10, 20, 20));
      // With no transition the checkmark's alpha can be checked straight after a tap, without
      // running frames for a fade.
      t->toggleTransition = Toggle::ToggleTransition::None;
      // The name is captured by copy because the loop's variable is gone by the time the listener
      // runs.
      t->onValueChanged().AddListener(
          [this, name](bool on) { changes.push_back(name + (on ? "+" : "-")); });
      // Joining comes after the listener is added, so a switch caused by joining is recorded as
      // well.
      t->SetGroup(group);
      ts.push_back(t);
    }
    Frames(1);
    return ts;
  }
  std::vector<bool> States(const std::vector<Toggle*>& ts) {
    std::vector<bool> out;
    for (Toggle* t : ts) out.push_back(t->isOn());
    return out;
  }
  ToggleGroup* group = nullptr;
  std::vector<std::string> changes;
};

TEST_F(ToggleTest, AGroupKeepsOneToggleOnAndSwitchesTheOthersOff) {
  std::vector<Toggle*> ts = MakeGroup(false);
  EXPECT_EQ(States(ts), (std::vector<bool>{true, false, false})) << "a group starts with one on";
  changes.clear();
  Tap(110, 10);
  EXPECT_EQ(States(ts), (std::vector<bool>{false, true, false}));
  // The old toggle reports going off before the new one reports going on.
  EXPECT_EQ(changes, (std::vector<std::string>{"T0-", "T1+"}));
  EXPECT_EQ(ts[1]->graphic()->canvasRenderer().GetAlpha(), 1);
  EXPECT_EQ(ts[0]->graphic()->canvasRenderer().GetAlpha(), 0);
  changes.clear();
  Tap(110, 10);
  // Tapping the toggle that is already on changes nothing here, because the group does not allow
  // switching off.
  EXPECT_EQ(States(ts), (std::vector<bool>{false, true, false})) << "the last one stays on";
  EXPECT_TRUE(changes.empty());
  // The silence covers the sibling as well: T1 goes off without an event.
  ts[2]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(States(ts), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(changes.empty());
  // This call overrides the rule that one stays on: even with allowSwitchOff false, no toggle is
  // left on.
  group->SetAllTogglesOff();
  EXPECT_EQ(States(ts), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(changes, (std::vector<std::string>{"T2-"}));
}

TEST_F(ToggleTest, AGroupThatAllowsSwitchingOffLetsTheLastGo) {
  std::vector<Toggle*> ts = MakeGroup(true);
  EXPECT_EQ(States(ts), (std::vector<bool>{false, false, false}));
  Tap(210, 10);
  Tap(210, 10);
  EXPECT_EQ(States(ts), (std::vector<bool>{false, false, false}));
  // The second tap on T2 (x 200 to 280) turns it off again, which this group permits.
  EXPECT_EQ(changes, (std::vector<std::string>{"T2+", "T2-"}));
  // Out of the group, a toggle is on its own again.
  ts[0]->SetIsOn(true);
  ts[1]->SetGroup(nullptr);
  // T1 has left the group, so turning it on does not touch T0.
  ts[1]->SetIsOn(true);
  EXPECT_EQ(States(ts), (std::vector<bool>{true, true, false}));
  // A toggle switched off leaves the group until it is back.
  ts[2]->gameObject()->SetActive(false);
  // T2 still refers to the group, but while its object is inactive, turning it on does not switch
  // T0 off.
  ts[2]->SetIsOn(true);
  EXPECT_TRUE(ts[0]->isOn());
}

TEST_F(ToggleTest, ScriptsMayLeaveOutWhetherTheGroupRaisesEvents) {
  std::vector<Toggle*> ts = MakeGroup(true);
  lua::LuaState lua;
  struct Case {
    const char* call;
    std::vector<std::string> changes;
  };
  // Leaving out the last argument acts like true, so the first and third calls report "T1-".
  // NotifyToggleOn switches off the others but does not turn t0 on itself, which is why every case
  // ends with all three off.
  const Case cases[] = {
      {"g:SetAllTogglesOff()", {"T1-"}},
      {"g:SetAllTogglesOff(false)", {}},
      {"g:NotifyToggleOn(t0)", {"T1-"}},
      {"g:NotifyToggleOn(t0, false)", {}},
  };
  for (const Case& c : cases) {
    // Puts T1 on silently, so each case starts from the same state with an event to raise or hold
    // back.
    ts[1]->SetIsOnWithoutNotify(true);
    changes.clear();
    auto err = lua.Run(std::string(R"LUA(
      local g = GameObject.Find("Canvas/Group"):GetComponent("ToggleGroup")
      local t0 = GameObject.Find("Canvas/Group/T0"):GetComponent("Toggle")
    )LUA") + c.call,
                       "=group");
    // The streamed part is evaluated just on failure, so err is read only when it holds a message.
    EXPECT_FALSE(err) << c.call << ": " << *err;
    EXPECT_EQ(States(ts), (std::vector<bool>{false, false, false})) << c.call;
    EXPECT_EQ(changes, c.changes) << c.call;
  }
}

TEST_F(ToggleTest, ALayoutWiresTogglesToTheirGroupWhateverTheFieldOrder) {
  // A lists isOn before group and B the other way round, so both orders of wiring are covered in
  // one load.
  const char* json = R"({"objects": [{"name": "Root", "components": [
      {"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
    "children": [
      {"name": "G", "components": [{"type": "RectTransform"}, {"type": "ToggleGroup"}]},
      {"name": "A", "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "Toggle", "isOn": true, "group": "Root/G"}]},
      {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"},
        {"type": "Toggle", "group": "Root/G", "isOn": true}]}]}]})";
  auto r = Layout::Load(json, "toggles.json");
  ASSERT_TRUE(r) << r.error();
  Frames(1);
  GameObject* root = r.value()[0];
  auto* a = root->transform()->Find("A")->gameObject()->GetComponent<Toggle>();
  auto* b = root->transform()->Find("B")->gameObject()->GetComponent<Toggle>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->group(), b->group());
  // Checks that exactly one is on, without fixing which of the two it is.
  EXPECT_NE(a->isOn(), b->isOn()) << "the group let only one stay on";
}

}  // namespace
