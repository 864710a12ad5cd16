/*
 * Runs the build command on content folders and reads the result back, first through the inspect
 * command and then through a running resource manager. Both commands are called in-process with
 * string streams, so a test judges them by exit code and text. A build turns the folders under
 * bundles/ and lua/ into bundle files with hashed names, plus a manifest stored plainly as
 * Android. The tests that load bundles must apply the settings used for the build before they
 * initialise the manager, since stored names and encryption have to match on both sides.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ResourceTestSupport.h"
#include "engine/object/Transform.h"
#include "engine/ui/Image.h"
#include "shell/content/BundleCommands.h"
#include "shell/resources/BundleObj.h"
#include "shell/settings/AppSettings.h"

namespace fs = std::filesystem;
using engine::LogCapture;
using LuaFramework::AppConst;
using LuaFramework::AppSettings;
using LuaFramework::Util;

namespace {

const std::string kDemo = std::string(GS_SOURCE_DIR) + "/samples/demo";

AppSettings DemoSettings() {
  return AppSettings::Load(std::string(GS_SOURCE_DIR) + "/apps/demo").value();
}

// What one command run left behind. The tests expect code 0 for success, 1 for content or a path
// that fails, and 2 when inspect gets no arguments.
struct ToolRun {
  int code;
  std::string out, err;
};

// The default settings are loaded anew for a call that omits them. A test that also applies the
// settings passes its own copy, so that build and runtime agree.
ToolRun Build(const std::string& src, const std::string& dst,
              const AppSettings& s = DemoSettings()) {
  std::ostringstream out, err;
  int code = RunBuildCommand({src, dst}, s, out, err);
  return {code, out.str(), err.str()};
}

ToolRun Inspect(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = RunInspectCommand(args, DemoSettings(), out, err);
  return {code, out.str(), err.str()};
}

// Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
// so the file is complete before a build reads it.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ContentBuildTest : public gstest::ResourceTest {};

}  // namespace

TEST_F(ContentBuildTest, BuildsTheDemoWithManifestInBuildOrderAndIsIncremental) {
  gstest::TempDir out;
  ToolRun first = Build(kDemo, out.str());
  ASSERT_EQ(first.code, 0) << first.err;
  ToolRun manifest = Inspect({"--json", out.str() + "/Android"});
  ASSERT_EQ(manifest.code, 0) << manifest.err;
  // The demo content grows; what must hold is the order (by name), the dependencies found in
  // templates, and that a second build writes nothing.
  std::vector<std::string> names;
  // The search key is 8 characters long, so adding 8 puts at on the first letter of the name,
  // which then runs to the next quote.
  for (size_t at = 0; (at = manifest.out.find(R"("name":")", at)) != std::string::npos;) {
    at += 8;
    names.push_back(manifest.out.substr(at, manifest.out.find('"', at) - at));
  }
  // An empty list would pass the sorted check below, so the count is checked first.
  ASSERT_GE(names.size(), 6u) << manifest.out;
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << manifest.out;
  std::string n = std::to_string(names.size());
  // The atlas comes first because its name sorts first. The key is passed explicitly since the
  // fixture has put a different one in AppConst.
  EXPECT_NE(first.out.find("[1/" + n + "] common/atlas.ab -> " +
                           Util::md5FileName("gS7k2Qx9Lm4", "common/atlas.ab")),
            std::string::npos)
      << first.out;
  // One file more than there are bundles, for the manifest: 6 bundles would give 7 files.
  EXPECT_NE(first.out.find("built " + n + " bundles (" + std::to_string(names.size() + 1) +
                           " files written)"),
            std::string::npos)
      << first.out;
  ToolRun second = Build(kDemo, out.str());
  EXPECT_NE(second.out.find("built " + n + " bundles (0 files written)"), std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("(unchanged)"), std::string::npos);
  // Matching whole entries also shows that no further dependency was recorded. The English login
  // panel is a bundle of its own and shares the atlas with the default one.
  for (const char* entry : {R"({"name":"common/atlas.ab","dependencies":[]})",
                            R"({"name":"en/ui/login.ab","dependencies":["common/atlas.ab"]})",
                            R"({"name":"lua/lua_view.ab","dependencies":[]})",
                            R"({"name":"ui/login.ab","dependencies":["common/atlas.ab"]})",
                            R"({"name":"ui/sample.ab","dependencies":["common/panel.ab"]})"})
    EXPECT_NE(manifest.out.find(entry), std::string::npos) << entry << "\n" << manifest.out;
  ToolRun atlas =
      Inspect({"--json", out.str() + "/" + Util::md5FileName("gS7k2Qx9Lm4", "common/atlas.ab")});
  // The expected text stops before the size value, so the picture may change without breaking the
  // test.
  EXPECT_NE(atlas.out.find(R"({"name":"atlas","kind":"texture","size":)"), std::string::npos)
      << atlas.out;
  EXPECT_NE(atlas.out.find(R"({"name":"btn_close","kind":"sprite","size":)"), std::string::npos);
  ToolRun lua = Inspect({out.str() + "/" + Util::md5FileName("gS7k2Qx9Lm4", "lua/lua_view.ab")});
  // The first tab ends the first column, the asset name, in which the folders of View/Bag/BagView
  // are joined by underscores.
  EXPECT_EQ(lua.out.substr(0, lua.out.find('\t')), "View_Bag_BagView");
  EXPECT_EQ(Inspect({out.str() + "/nothing"}).code, 1);
  EXPECT_EQ(Inspect({}).code, 2);
}

// A cycle is reported but the build still exits 0, while each bad layout, picture or misplaced
// file in the cases below makes it exit 1.
TEST_F(ContentBuildTest, DependencyCyclesAreReportedAndBadContentFails) {
  gstest::TempDir src, out;
  // The upper-case B still leads to folder b, or there would be no cycle to report.
  Write(src.path() / "bundles/a/bundle.json", R"({"dependencies": ["B"]})");
  Write(src.path() / "bundles/b/bundle.json", R"({"dependencies": ["a"]})");
  ToolRun r = Build(src.str(), out.str());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("build: dependency cycle: a.ab -> b.ab -> a.ab"), std::string::npos)
      << r.err;

  // The position 1:43 in the first case counts from one: the opening quote of the "sprite" key is
  // the 43rd character of the line.
  struct Case {
    const char* file;
    const char* text;
    // A fragment of the expected error. It is empty where the loop must add a second file and sets
    // the message itself, because an empty fragment would match any output.
    const char* error;
  } cases[] = {
      {"bundles/x/p.prefab.json",
       R"({"name":"P","components":[{"type":"Image","sprite":{"bundle":"gone","asset":"s"}}]})",
       // Found by the checks before the build, where the reference is.
       "p.prefab.json:1:43: error: P.Image.sprite: no bundle 'gone' (no folder bundles/gone/)"},
      {"bundles/x/p.prefab.json", "{not json", "not valid JSON"},
      {"bundles/x/pic.png", "not a png", "not an image"},
      {"bundles/x/a.txt", "", ""},
      {"loose.txt", "", ""},
  };
  for (const Case& c : cases) {
    // A fresh source folder keeps one case's bad file from failing the next.
    gstest::TempDir s2;
    std::string error = c.error;
    Write(s2.path() / c.file, c.text);
    // Both files lose their extension and become text asset a of the same bundle, so the names
    // clash.
    if (std::string(c.file) == "bundles/x/a.txt") {
      Write(s2.path() / "bundles/x/a.bytes", "dup");
      error = "two text assets named 'a'";
    }
    if (std::string(c.file) == "loose.txt") {
      Write(s2.path() / "bundles/stray.txt", "x");
      error = "files belong in a bundle folder under bundles/";
    }
    ToolRun bad = Build(s2.str(), out.str());
    EXPECT_EQ(bad.code, 1) << c.file;
    EXPECT_NE(bad.err.find(error), std::string::npos) << bad.err;
  }
}

// Both layouts hold a good reference near the top and one to a missing bundle far down. Following
// the deep one would fail the build, as the missing bundle does in the test above.
TEST_F(ContentBuildTest, DeeplyNestedLayoutsBuildAsThePlayerReadsThem) {
  const std::string ref = R"({"type":"Image","sprite":{"bundle":"y","asset":"a"}})";
  const std::string gone = R"({"type":"Image","sprite":{"bundle":"gone","asset":"a"}})";
  // Nesting the player never follows: a reference that deep is no dependency.
  std::string objects = R"({"name":"top","components":[)" + ref + R"(],"children":[)";
  // Each round opens an object and an array, so the closing loop must run equally often and close
  // both.
  for (int i = 0; i < 50000; ++i) objects += R"({"name":"n","children":[)";
  objects += R"({"components":[)" + gone + "]}";
  for (int i = 0; i < 50000; ++i) objects += "]}";
  objects += "]}";
  std::string arrays = R"({"name":"top","components":[)" + ref + R"(],"list":)";
  arrays += std::string(100000, '[') + gone + std::string(100000, ']') + "}";
  struct Case {
    const char* what;
    std::string layout;
  } cases[] = {{"50,000 levels of objects", objects}, {"100,000 levels of arrays", arrays}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gstest::TempDir src, out;
    Write(src.path() / "bundles/x/p.prefab.json", c.layout);
    // Gives bundle y some content, so that the shallow reference has a bundle to point to.
    Write(src.path() / "bundles/y/a.txt", "text");
    // The depth message goes to the engine log and not to the command's streams, so capturing
    // starts before the build.
    LogCapture cap;
    ToolRun r = Build(src.str(), out.str());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(cap.Contains("p.prefab.json: nested deeper than"));
    ToolRun manifest = Inspect({"--json", out.str() + "/Android"});
    EXPECT_NE(manifest.out.find(R"({"name":"x.ab","dependencies":["y.ab"]})"), std::string::npos)
        << manifest.out;
  }
}

// The switch is read from VersionConfig.json in the source folder. The test looks at the stored
// bytes first, then at what inspect and the resource manager make of them.
TEST_F(ContentBuildTest, EncryptedContentTransformsScriptsAndTheManifest) {
  gstest::TempDir src, out;
  Write(src.path() / "VersionConfig.json", R"({"resEncryption": true})");
  Write(src.path() / "lua/Logic/Game.lua", "return 1");
  AppSettings s = DemoSettings();
  ASSERT_EQ(Build(src.str(), out.str(), s).code, 0);
  std::ifstream m(out.str() + "/Android", std::ios::binary);
  std::string stored((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
  // An empty file would pass this too; the inspect call that follows shows the manifest is there
  // and readable.
  EXPECT_NE(stored.substr(0, 4), "GSAB");
  EXPECT_EQ(Inspect({out.str() + "/Android"}).out, "lua/lua_base.ab\n");

  // The runtime reads both back: the manifest with needDecrypt, the script bytes unscrambled.
  AppSettings::Apply(s);
  // The fixture's version is the same object it put in AppConst::VersionInfo, so the flag has to
  // be set before Initialize reads the manifest.
  version->resEncryption = true;
  fs::copy(out.path(), Util::DataPath(),
           fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  rm->Initialize(nullptr);
  ASSERT_EQ(rm->dependenciesMap.count("lua/lua_base.ab"), 1u);
  rm->LoadBundle("lua/lua_base", nullptr);
  Frames(1);
  auto* text = static_cast<engine::TextAsset*>(
      rm->GetAB("lua/lua_base")->LoadAsset("Logic_Game", engine::AssetKind::Text));
  ASSERT_NE(text, nullptr);
  // The loaded asset still holds scrambled bytes. The same function scrambles and restores them in
  // place, so it works on a copy here.
  std::string bytes = text->bytes;
  Util::EncryptionOrDecryption(bytes);
  EXPECT_EQ(bytes, "return 1");
}

TEST_F(ContentBuildTest, BuiltDemoLoadsWithTheLanguageVariantAndSharedAtlas) {
  AppSettings s = DemoSettings();
  AppSettings::Apply(s);
  ASSERT_EQ(Build(kDemo, Util::DataPath(), s).code, 0);
  // Chosen before the load, so that the request for UI/Login ends at en/ui/login.ab, as the
  // missing Coin and the usage lines below show.
  AppConst::language = LuaFramework::Language::en;
  rm->Initialize(nullptr);
  Frames(2);
  engine::GameObject* panel = nullptr;
  rm->CreateGameObject("UI/Login", "LoginPanel", nullptr, false,
                       [&](engine::GameObject* g) { panel = g; });
  Frames(4);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->transform()->Find("Coin"), nullptr);  // only the Chinese panel has it
  auto* close = panel->transform()->Find("Close")->gameObject()->GetComponent<engine::Image>();
  ASSERT_NE(close->sprite(), nullptr);
  // The sprite comes from the shared bundle and was not copied into the panel's own.
  EXPECT_EQ(close->sprite()->bundleName(), "common/atlas.ab");
  EXPECT_EQ(close->sprite()->border.x, 6);
  EXPECT_EQ(close->sprite()->texture->width, 64);
  engine::AudioClip* clip = nullptr;
  rm->LoadAudioClip("sound/ui", "click", [&](engine::AudioClip* c) { clip = c; });
  Frames(2);
  ASSERT_NE(clip, nullptr);
  EXPECT_NEAR(clip->length, 0.1f, 1e-3);
  rm->LoadAudioClip("sound/music", "music", [&](engine::AudioClip* c) { clip = c; });
  Frames(2);
  ASSERT_NE(clip, nullptr);
  // The length tells the two clips apart, 4.0 against 0.1, since clip points at the first until
  // the second callback runs.
  EXPECT_NEAR(clip->length, 4.0f, 1e-3);  // an Ogg Vorbis clip's length, from its decoder
  // Capturing starts after the loads, so the lines checked come from PrintInfo.
  LogCapture cap;
  rm->PrintInfo();
  EXPECT_TRUE(cap.Contains("en/ui/login.ab  use:2 |"));
  EXPECT_TRUE(cap.Contains("common/atlas.ab  use:1 |"));
}
