/*
 * Runs the content tool's preview command on small layouts and checks the listing it prints, the
 * PNG it writes and the way it refuses bad input. The fixture writes a fresh source tree for each
 * test, and the tests add their options to a common command line. Rectangles are read from the
 * output text, pixels from the decoded picture. Both count from the bottom left, so at 720x1280
 * the numbers in the panel, the listing and the pixel checks can be compared directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/PixelBuffer.h"

namespace {

namespace fs = std::filesystem;
using gstest::RunContentTool;
using gstest::WriteTextFile;

const std::string kApp = std::string(GS_SOURCE_DIR) + "/apps/demo";

// A panel on a 720x1280 reference canvas: a green image with a label inside it and a hidden
// object; the English variant of the bundle moves the image.
std::string Panel(int greenX) {
  // The label stretches over the image but is 20 smaller each way, so it sits 10 in from each
  // side: with greenX 100 the image is at 100 200, sized 200 by 100, and the label at 110 210,
  // sized 180 by 80. The expected rectangles and pixels in the tests follow from these numbers.
  return R"({"name": "Box", "components": [
    {"type": "RectTransform"},
    {"type": "Canvas", "renderMode": "ScreenSpaceOverlay"},
    {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
     "matchWidthOrHeight": 0}],
   "children": [
    {"name": "Back", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": "#000000"}]},
    {"name": "Green", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [)" +
         std::to_string(greenX) + R"(, 200], "sizeDelta": [200, 100]},
      {"type": "Image", "sprite": {"bundle": "common/art", "asset": "green"}}],
     "children": [
      {"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]},
        {"type": "Text", "text": "hi", "color": "#FFFFFF"}]}]},
    {"name": "Hidden", "active": false, "components": [{"type": "RectTransform"}]}]})";
}

class PreviewCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::render::PixelBuffer green(4, 4);
    // Opaque green whichever way round red and blue are stored, since both are 0.
    green.Fill(0xFF00FF00);
    fs::create_directories(src_.path() / "bundles/common/art");
    ASSERT_TRUE(
        engine::render::WritePng(green, (src_.path() / "bundles/common/art/green.png").string()));
    WriteTextFile(src_.path() / "bundles/ui/box/Box.prefab.json", Panel(100));
    // Only the image's position differs from the plain bundle, so 300 instead of 100 in the
    // listing tells which variant was used.
    WriteTextFile(src_.path() / "bundles/en/ui/box/Box.prefab.json", Panel(300));
    // No canvas at all: drawn under one like the player's interface root.
    WriteTextFile(src_.path() / "bundles/ui/box/Bare.prefab.json", R"({"name": "Bare",
      "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [10, 20], "sizeDelta": [100, 50]},
        {"type": "Image", "color": "#FF0000"}]})");
    // The canvas on a child: the layout is drawn as it is, nothing wrapped around it.
    WriteTextFile(src_.path() / "bundles/ui/box/Nested.prefab.json", R"({"name": "Nested",
      "components": [{"type": "RectTransform"}],
      "children": [{"name": "Screen", "components": [{"type": "RectTransform"},
          {"type": "Canvas", "renderMode": "ScreenSpaceOverlay"}],
        "children": [{"name": "Dot", "components": [{"type": "RectTransform",
          "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 20],
          "sizeDelta": [100, 50]}, {"type": "Image", "color": "#FF0000"}]}]}]})");
  }

  gstest::ProcResult Preview(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--app", kApp, "preview", src_.str()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunContentTool(args);
  }
  std::string Out(const std::string& name) { return (out_.path() / name).string(); }

  gstest::TempDir src_, out_;
};

// The listing's lines by object path: "x y w h". The log (stderr, mixed in here) has lines
// of other shapes.
std::map<std::string, std::string> Rects(const std::string& output) {
  std::map<std::string, std::string> rects;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string path;
    double v[4];
    // The eof check turns down a line with anything after the fourth number. "Box/Green 100 200
    // 200 100" gives the key "Box/Green" and the value "100 200 200 100" as printed, so the tests
    // compare text: 100.0 would not equal 100.
    if (words >> path >> v[0] >> v[1] >> v[2] >> v[3] && words.eof())
      rects[path] = line.substr(path.size() + 1);
  }
  return rects;
}

TEST_F(PreviewCommandTest, ListsEachShownObjectsScreenRectangleAsTheCanvasScalerPlacesIt) {
  struct Case {
    std::string asset, screen, lang;
    std::map<std::string, std::string> rects;
  };
  // At width 360 the scale is 360 / 720 = 0.5, as matchWidthOrHeight 0 goes by the width alone.
  // Bare is halved too, from 10 20 to 5 10, by the canvas put around it, while Nested brings a
  // canvas without a scaler and keeps 10 20 on the same screen.
  const Case cases[] = {
      {"Box",
       "720x1280",
       "",
       {{"Box", "0 0 720 1280"},
        {"Box/Back", "0 0 720 1280"},
        {"Box/Green", "100 200 200 100"},
        {"Box/Green/Label", "110 210 180 80"}}},
      // Half the reference width: the scaler halves everything.
      {"Box",
       "360x640",
       "",
       {{"Box", "0 0 360 640"},
        {"Box/Back", "0 0 360 640"},
        {"Box/Green", "50 100 100 50"},
        {"Box/Green/Label", "55 105 90 40"}}},
      // The English variant of the bundle.
      {"Box",
       "720x1280",
       "en",
       {{"Box", "0 0 720 1280"},
        {"Box/Back", "0 0 720 1280"},
        {"Box/Green", "300 200 200 100"},
        {"Box/Green/Label", "310 210 180 80"}}},
      {"Bare",
       "360x640",
       "",
       {{"PreviewCanvas", "0 0 360 640"}, {"PreviewCanvas/Bare", "5 10 50 25"}}},
      // The root has no canvas above it, so no screen rectangle of its own.
      {"Nested",
       "360x640",
       "",
       {{"Nested/Screen", "0 0 360 640"}, {"Nested/Screen/Dot", "10 20 100 50"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset + " " + c.screen + " " + c.lang);
    std::vector<std::string> args{"--bundle",   "ui/box",   "--asset", c.asset,    "--out",
                                  Out("p.png"), "--screen", c.screen,  "--outline"};
    if (!c.lang.empty()) args.insert(args.end(), {"--lang", c.lang});
    auto r = Preview(args);
    ASSERT_EQ(r.status, 0) << r.output;
    // The whole map is compared, so an object too many, such as the inactive Hidden, fails the
    // case just as a missing one does.
    EXPECT_EQ(Rects(r.output), c.rects) << r.output;
    EXPECT_TRUE(fs::exists(Out("p.png")));
  }
}

TEST_F(PreviewCommandTest, DrawsTheLayoutsImagesWhereTheyAreAndOutlinesOnlyWhenAsked) {
  for (bool outline : {false, true}) {
    SCOPED_TRACE(outline ? "outlined" : "plain");
    std::vector<std::string> args{"--bundle", "ui/box",     "--asset",  "Box",
                                  "--out",    Out("p.png"), "--screen", "720x1280"};
    if (outline) args.push_back("--outline");
    auto r = Preview(args);
    ASSERT_EQ(r.status, 0) << r.output;
    auto image = engine::Texture2D::Decode(gstest::ReadWholeFile(Out("p.png")));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, 720);
    ASSERT_EQ(image->height, 1280);
    // (x, y) from the bottom left, as the listing gives them.
    auto pixel = [&](int x, int y) {
      // The decoded rows run from the top, four bytes to a pixel, so y is turned over: y 205 is
      // row 1279 - 205 = 1074.
      const uint8_t* p = image->pixels.data() + (size_t(1279 - y) * 720 + size_t(x)) * 4;
      return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> green{0, 255, 0}, black{0, 0, 0}, magenta{255, 0, 255};
    // The image covers 100 to 299 across and 200 to 299 up. Both green points lie in the rim of 10
    // around the label, off the edges where outlines are drawn, so they hold in both runs.
    EXPECT_EQ(pixel(105, 205), green);  // inside the image, outside the label's text
    EXPECT_EQ(pixel(295, 295), green);
    EXPECT_EQ(pixel(50, 50), black);
    EXPECT_EQ(pixel(400, 250), black);
    // The image's left edge: outlined only when asked.
    EXPECT_EQ(pixel(100, 250), outline ? magenta : green);
  }
}

TEST_F(PreviewCommandTest, BadNamesAndOptionsFailWithAClearMessage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 goes with a command line that is wrong in itself, status 1 with a well-formed one
  // whose bundle, layout or output path cannot be used. The list of layouts in the second message
  // comes from the files SetUp writes, so adding a layout there changes it. The bundle common/art
  // does exist, but its green is a picture, not a layout.
  const Case cases[] = {
      {{"--bundle", "ui/nope", "--asset", "Box", "--out", Out("x.png")},
       1,
       "no bundle \"ui/nope\""},
      {{"--bundle", "ui/box", "--asset", "Nope", "--out", Out("x.png")},
       1,
       "no layout \"Nope\" in the bundle \"ui/box\" (layouts: Bare Box Nested)"},
      {{"--bundle", "common/art", "--asset", "green", "--out", Out("x.png")},
       1,
       "no layout \"green\""},
      {{"--bundle", "ui/box", "--asset", "Box", "--out", Out("x.png"), "--screen", "0x5"},
       2,
       "--screen needs WxH"},
      {{"--bundle", "ui/box", "--asset", "Box", "--out", Out("x.png"), "--lang", "xx"},
       2,
       "unknown language \"xx\""},
      {{"--bundle", "ui/box", "--asset", "Box"}, 2, "needs SRC, --bundle, --asset and --out"},
      {{"--bundle", "ui/box", "--asset", "Box", "--out", "/nonexistent-dir/x.png"},
       1,
       "cannot write /nonexistent-dir/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = Preview(c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // A failed run must leave no picture behind, not even an empty one.
    EXPECT_FALSE(fs::exists(Out("x.png")));
  }
}

}  // namespace
