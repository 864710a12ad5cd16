// LuaLoader in bundle mode: scripts read out of loaded Lua bundles through the resource
// manager, by the bundle rules and the "/"-to-"_" asset names.
#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "shell/resources/ResourceTestSupport.h"
#include "shell/script/LuaLoader.h"

namespace {

using engine::AssetKind;
using engine::LogLevel;

class LoaderBundleTest : public gstest::ResourceTest {
 protected:
  // The base creates the manager, then the bundles and their manifest must be on disk before
  // Initialize reads the manifest. No bundle is loaded yet.
  void SetUp() override {
    ResourceTest::SetUp();
    Put("lua/lua_base.ab", {{AssetKind::Text, "Logic_Game", "return {answer = 41 + 1}"},
                            {AssetKind::Text, "Main", "MAIN_RAN = true"}});
    Put("lua/lua_view.ab", {{AssetKind::Text, "View_Bag_BagView", "return 'bag view'"}});
    PutManifest({{"lua/lua_base.ab", {}}, {"lua/lua_view.ab", {}}});
    rm->Initialize(nullptr);
  }
  // Steps up to 20 frames until the callback reports success; a load that fails uses them all and
  // then fails the check.
  void Load(const std::string& name) {
    bool done = false;
    rm->LoadBundle(name, [&](bool ok) { done = ok; });
    for (int i = 0; i < 20 && !done; ++i) Frames(1);
    ASSERT_TRUE(done) << name;
  }
};

// Paths under View/ are looked up in lua_view and the others used here in lua_base. The test goes
// through the three outcomes in turn: bundle not loaded, script read, and script absent from a
// loaded bundle. The second kind of miss logs the asset name with underscores, the first logs the
// path as asked.
TEST_F(LoaderBundleTest, ReadsScriptsOutOfTheLoadedBundles) {
  engine::LogCapture cap;
  engine::lua::LuaState lua;
  LuaFramework::LuaLoader loader(lua);
  EXPECT_EQ(loader.ReadFile("Logic/Game"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未找到Lua bundle: lua/lua_base   Logic/Game"));

  Load("lua/lua_base");
  EXPECT_EQ(loader.ReadFile("Logic/Game.lua"), "return {answer = 41 + 1}");
  auto err =
      lua.Run("assert(require('Logic.Game').answer == 42); dofile('Main'); assert(MAIN_RAN)", "=t");
  EXPECT_FALSE(err) << *err;

  EXPECT_EQ(loader.ReadFile("Logic/Missing"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未加载到Lua: lua/lua_base   Logic_Missing"));
  // lua_base is loaded by now, but the loader does not fall back to it for a View script.
  EXPECT_EQ(loader.ReadFile("View/Bag/BagView"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未找到Lua bundle: lua/lua_view   View/Bag/BagView"));

  Load("lua/lua_view");
  EXPECT_EQ(loader.ReadFile("View/Bag/BagView"), "return 'bag view'");
}

}  // namespace
