// Object layer names: the engine's, and the application's from gameshell.json.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "engine/object/ObjectLayer.h"
#include "shell/settings/AppSettings.h"

using engine::ObjectLayer;

namespace {

// A name at index i of the list gets layer 8 + i, and an empty string leaves its layer unnamed.
// "Heroes" at index 2 is therefore layer 10, and 24 names fill layers 8 to 31.
TEST(ObjectLayer, TheApplicationNamesLayersFromEight) {
  struct Case {
    const char* json;
    bool loads;
    // Names to look up after applying, with the layer expected; -1 means no layer has that name.
    std::vector<std::pair<std::string, int>> named;
  } cases[] = {
      {R"({})", true, {{"Default", 0}, {"Ignore Raycast", 2}, {"UI", 5}, {"Effects", -1}}},
      {R"({"layers": ["Effects", "", "Heroes"]})",
       true,
       {{"Effects", 8}, {"Heroes", 10}, {"UI", 5}, {"", -1}}},
      {R"({"layers": ["UI"]})", false, {}},      // the engine's own
      {R"({"layers": ["A", "A"]})", false, {}},  // twice
      {R"({"layers": ["A", 3]})", false, {}},    // not a name
      {R"({"layers": "Effects"})", false, {}},   // not a list
      {R"({"layers": [)"
       R"("1","2","3","4","5","6","7","8","9","10","11","12","13","14","15","16","17","18",)"
       R"("19","20","21","22","23","24","25"]})",
       false,
       {}},  // past layer 31
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    gstest::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load reads it.
    std::ofstream(dir.path() / "gameshell.json") << c.json;
    auto s = LuaFramework::AppSettings::Load(dir.str());
    ASSERT_EQ(bool(s), c.loads) << (s ? "" : s.error());
    // Refused settings are not applied, so the names of the second case are still set after the
    // loop.
    if (!s) continue;
    LuaFramework::AppSettings::Apply(*s);
    for (const auto& [name, layer] : c.named) EXPECT_EQ(ObjectLayer::NameToLayer(name), layer);
  }
  EXPECT_EQ(ObjectLayer::LayerToName(8), "Effects");
  EXPECT_EQ(ObjectLayer::LayerToName(9), "");
  EXPECT_EQ(ObjectLayer::LayerToName(32), "");
  // Blank entries take up layers too: the 25th would be layer 32.
  EXPECT_THROW(ObjectLayer::SetUserLayers(std::vector<std::string>(25, "")), std::invalid_argument);
  // Default settings drop the application's names, which would otherwise reach later tests.
  LuaFramework::AppSettings::Apply({});
  EXPECT_EQ(ObjectLayer::NameToLayer("Effects"), -1);
}

}  // namespace
