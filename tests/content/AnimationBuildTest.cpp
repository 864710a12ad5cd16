// The content tool builds clip and controller files into their bundle's assets, and a file
// the player could not read fails the build with its name and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "ContentToolSupport.h"
#include "engine/assets/BundleFile.h"

namespace fs = std::filesystem;
using namespace gstest;

namespace {

class AnimationBuild : public ::testing::Test {
 protected:
  void SetUp() override { MakeContentSource(src_); }
  TempDir tmp_;
  // Built from tmp_, which therefore has to be declared before it.
  fs::path src_ = tmp_.path() / "src";
};

TEST_F(AnimationBuild, ClipsAndControllersBecomeTheirKindsOfAsset) {
  WriteTextFile(src_ / "bundles" / "chars" / "wave.clip.json",
                R"({"curves":[{"property":"position.x","keys":[[0,0],[1,1]]}]})");
  WriteTextFile(src_ / "bundles" / "chars" / "hero.controller.json",
                R"({"layers":[{"states":[{"name":"wave","clip":"wave"}]}]})");
  auto r = RunContentTool({"--app", std::string(GS_SOURCE_DIR) + "/apps/demo", "build",
                           src_.string(), (tmp_.path() / "built").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  std::set<std::pair<engine::AssetKind, std::string>> found;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "built")) {
    // The bundle is recognised by the name stored inside it, not by its file name; files that do
    // not parse as a bundle are passed over.
    auto b = engine::BundleFile::Parse(ReadWholeFile(e.path()));
    if (!b || b->name() != "chars.ab") continue;
    for (const engine::BundleEntry& entry : b->entries()) found.emplace(entry.kind, entry.name);
  }
  // Asset names are the file names without .clip.json or .controller.json. Comparing whole sets
  // also fails on an extra asset.
  std::set<std::pair<engine::AssetKind, std::string>> expected = {
      {engine::AssetKind::Clip, "wave"}, {engine::AssetKind::Controller, "hero"}};
  EXPECT_EQ(found, expected);
}

TEST_F(AnimationBuild, AnUnreadableClipOrControllerFailsTheBuild) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  } cases[] = {
      {"bad.clip.json", "{\"curves\": [\n  {\"keys\" 1}]}", "bad.clip.json: line 2, column 11"},
      {"bad.controller.json", R"({"layers":[{"states":[{"name":"a"}],"default":"b"}]})",
       "bad.controller.json: layers[0].default: no state \"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path dir = src_ / "bundles" / "chars";
    // Clears the previous case's bad file, which would otherwise still fail the build and hide
    // what this case gives.
    fs::remove_all(dir);
    WriteTextFile(dir / c.file, c.text);
    auto r = RunContentTool({"--app", std::string(GS_SOURCE_DIR) + "/apps/demo", "build",
                             src_.string(), (tmp_.path() / "built").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
  }
}

}  // namespace
