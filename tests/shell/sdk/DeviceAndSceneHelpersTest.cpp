// AppUtil's device facts (the readers over the kernel's and the distribution's files, and the
// machine's own values) and GameUtil's scene helpers, as scripts reach them.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/CanvasGroup.h"
#include "shell/sdk/AppUtil.h"
#include "shell/sdk/GameUtil.h"

using namespace engine;

namespace {

// The readers take the file's text and the fallback as arguments, so these tables need none of the
// machine's own files.
TEST(AppUtilReaders, ModelProcessorAndSystemFromTheirFiles) {
  // The trailing newline is trimmed from a real name. The manufacturer's placeholder, a blank line
  // and an empty file all count as no name and give the fallback.
  struct Model {
    const char* product;
    const char* expected;
  } models[] = {{"ThinkPad X1 Carbon Gen 9\n", "ThinkPad X1 Carbon Gen 9"},
                {"To be filled by O.E.M.\n", "fallback"},
                {"  \n", "fallback"},
                {"", "fallback"}};
  for (const Model& m : models)
    EXPECT_EQ(AppUtil::ModelOf(m.product, "fallback"), m.expected) << m.product;

  // "model name", "Hardware" and the capitalised "Processor" are accepted as keys. The lower-case
  // "processor" line holds only a core's index, so the second row passes over it, and the last
  // row, which has nothing else, ends at the fallback "x86_64".
  struct Cpu {
    const char* cpuinfo;
    const char* expected;
  } cpus[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8650U\n",
       "Intel(R) Core(TM) i7-8650U"},
      {"processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: Qualcomm SM8150\n", "Qualcomm SM8150"},
      {"Processor\t: ARMv7 Processor rev 4 (v7l)\n", "ARMv7 Processor rev 4 (v7l)"},
      {"processor\t: 0\n", "x86_64"},
  };
  for (const Cpu& c : cpus) EXPECT_EQ(AppUtil::ProcessorOf(c.cpuinfo, "x86_64"), c.expected);

  // PRETTY_NAME is preferred; without it NAME and VERSION are joined, as in "Alpine Linux 3.19".
  // Single and double quotes are both removed. With no distribution text the kernel part stands
  // alone, without parentheses.
  struct Os {
    const char* release;
    const char* expected;
  } systems[] = {
      {"NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\nID=ubuntu\n",
       "Ubuntu 22.04.3 LTS (Linux 6.1.0)"},
      {"NAME='Alpine Linux'\nVERSION=3.19\n", "Alpine Linux 3.19 (Linux 6.1.0)"},
      {"", "Linux 6.1.0"},
  };
  for (const Os& o : systems) EXPECT_EQ(AppUtil::SystemOf(o.release, "Linux", "6.1.0"), o.expected);
}

class AppUtilTest : public gstest::EngineTest {};

TEST_F(AppUtilTest, ScriptsReadThisMachinesFactsAndCannotWriteThem) {
  utsname u{};
  // Asks the system directly, to have something to compare operatingSystem with at the end.
  uname(&u);
  Screen::SetSize(1080, 2340);
  // The id is kept after its first read. Clearing it makes that first read, and its log line, fall
  // inside this test's capture whatever ran before.
  AppUtil::_deviceId.reset();
  LogCapture cap;
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    assert(AppUtil.screenWidth == 1080 and AppUtil.screenHeight == 2340)
    assert(AppUtil.wxScreenWidth == 1080 and AppUtil.wxScreenHeight == 2340)
    assert(AppUtil.deviceId == "Na-and" and AppUtil.deviceId == "Na-and")
    assert(#AppUtil.deviceModel > 0 and #AppUtil.processorType > 0)
    os_name = AppUtil.operatingSystem
    assert(not pcall(function() AppUtil.screenWidth = 1 end), "read-only")
    assert(not pcall(function() AppUtil.deviceId = "x" end), "read-only")
  )LUA",
                     "facts");
  ASSERT_FALSE(err) << *err;
  // The script reads deviceId twice, so a count of one shows that the second read came from the
  // kept value.
  EXPECT_EQ(cap.Count("[deviceId] Na-and"), 1u) << "logged on the first read only";
  // Only the kernel's name and release are looked for, since the distribution's part differs from
  // machine to machine.
  EXPECT_NE(AppUtil::operatingSystem().find(std::string(u.sysname) + " " + u.release),
            std::string::npos)
      << AppUtil::operatingSystem();
}

class GameUtilTest : public gstest::EngineTest {};

TEST_F(GameUtilTest, SizesPositionsActivityAndAlphaThroughScripts) {
  Sprite sprite;
  // 200 by 100 pixels at 50 pixels a unit make the 4 by 2 units that GetSpriteSize must give.
  sprite.rect = {0, 0, 200, 100};
  sprite.pixelsPerUnit = 50;
  GameObject* go = GameObject::Create("hero");
  go->transform()->SetPosition({1, 2, 7});
  go->transform()->localScale = {2, 3, 1};
  // localScale is written as a plain field above, so the transform has to be told by hand that its
  // placement changed.
  go->transform()->PlacementChanged();
  go->AddComponent<SpriteRenderer>()->SetSprite(&sprite);
  EXPECT_EQ(GameUtil::GetSpriteSize(&sprite), Vector2(4, 2));
  EXPECT_EQ(GameUtil::GetSpriteSize(nullptr), Vector2(0, 0));
  // The pixel size is the rect times the object's scale, 200 * 2 and 100 * 3; pixelsPerUnit plays
  // no part in it.
  EXPECT_EQ(GameUtil::GetSpritePixelSize(go), Vector2(400, 300));
  // An object without a sprite gives zero, as does no object at all, so callers need no check of
  // their own.
  EXPECT_EQ(GameUtil::GetSpritePixelSize(GameObject::Create("bare")), Vector2(0, 0));
  EXPECT_EQ(GameUtil::GetSpritePixelSize(nullptr), Vector2(0, 0));

  lua::LuaState lua;
  // SetGameObjectActive returns whether the object was active before the call, not after it: the
  // calls give true, true, false, false, and false for nil. AddPosition adds to the current place,
  // so (1, 1, 1) plus (1, 2, 3) ends at (2, 3, 4).
  auto err = lua.Run(R"LUA(
    local go = GameObject.Find("hero")
    GameUtil.SetPosition(go, 5, 6)
    local p = go.transform.position
    assert(p.x == 5 and p.y == 6 and p.z == 7, "two coordinates keep z")
    GameUtil.SetPosition(go, 1, 1, 1)
    GameUtil.AddPosition(go, 1, 2, 3)
    p = go.transform.position
    assert(p.x == 2 and p.y == 3 and p.z == 4)

    assert(GameUtil.SetGameObjectActive(go, true) == true, "already active: stays")
    assert(go.activeSelf)
    assert(GameUtil.SetGameObjectActive(go, false) == true and not go.activeSelf)
    assert(GameUtil.SetGameObjectActive(go, false) == false and not go.activeSelf)
    assert(GameUtil.SetGameObjectActive(go, true) == false and go.activeSelf)
    assert(GameUtil.SetGameObjectActive(nil, true) == false)

    GameUtil.SetTransformAlpha(go.transform, 0.25)
    GameUtil.SetTransformAlpha(go.transform, 0.5)
  )LUA",
                     "helpers");
  ASSERT_FALSE(err) << *err;
  // The script sets the alpha twice on an object that began without a CanvasGroup: the first call
  // adds one and the second must reuse it.
  ASSERT_EQ(go->GetComponents(reflect::TypeOf<CanvasGroup>()).size(), 1u)
      << "one group, added once";
  EXPECT_FLOAT_EQ(go->GetComponent<CanvasGroup>()->alpha(), 0.5f);
}

}  // namespace
