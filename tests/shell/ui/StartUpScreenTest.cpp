// The demo's start-up screen layout drawn by the player: it loads without unknown types or
// fields and puts a visible progress bar over the background.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "engine/assets/Asset.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo's boot scene without its managers and without whatever drives the screen, so the
// layout shows as it was laid out.
std::string LayoutOnly(const std::string& scene) {
  rapidjson::Document doc;
  doc.Parse(scene.c_str());
  if (doc.HasParseError() || !doc.HasMember("objects")) return {};
  auto& objects = doc["objects"];
  for (auto it = objects.Begin(); it != objects.End();) {
    if ((*it)["name"] == "GameManager") {
      it = objects.Erase(it);
      continue;
    }
    if (it->HasMember("components")) {
      auto& comps = (*it)["components"];
      for (auto c = comps.Begin(); c != comps.End();)
        c = (*c)["type"] == "UIStartUp" ? comps.Erase(c) : c + 1;
    }
    ++it;
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  doc.Accept(w);
  return out.GetString();
}

TEST(StartUpScreenTest, ThePlayerDrawsTheStartUpLayout) {
  gstest::TempDir app, data;
  const fs::path demo = fs::path(GS_SOURCE_DIR) / "apps/demo";
  fs::create_directories(app.path() / "Resources");
  fs::copy_file(demo / "gameshell.json", app.path() / "gameshell.json");
  std::string scene = LayoutOnly(ReadFile(demo / "Resources/main.scene.json"));
  ASSERT_FALSE(scene.empty());
  std::ofstream(app.path() / "Resources/main.scene.json") << scene;

  const std::string shot = (data.path() / "startup.png").string();
  gstest::ProcResult r = gstest::RunShell(std::string(GS_PLAYER_EXE) + " --app " + app.str() +
                                          " --data " + data.str() +
                                          " --headless --fixed-dt 0.05 --frames 3 --screen "
                                          "720x1280 --screenshot " +
                                          shot);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("unknown component type"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("no field"), std::string::npos) << r.output;

  auto img = engine::Texture2D::Decode(ReadFile(shot));
  ASSERT_TRUE(img) << img.error();
  ASSERT_EQ(img.value().width, 720);
  ASSERT_EQ(img.value().height, 1280);
  auto pixel = [&](int x, int yFromBottom) {
    const auto& px = img.value().pixels;
    size_t i = (size_t(1280 - 1 - yFromBottom) * 720 + size_t(x)) * 4;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  // Canvas units are pixels on the reference screen: the bar's centre line is 170 up, its
  // fill starts from the left at x = 83.
  const auto background = pixel(20, 10);
  const auto bar = pixel(120, 170);
  EXPECT_NE(bar, background);
  EXPECT_GT(bar[1], bar[0] + 60) << "the bar is green";
  EXPECT_NE(pixel(360, 1000), background) << "the logo band";
}

}  // namespace
