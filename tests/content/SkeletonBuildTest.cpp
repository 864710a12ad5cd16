// The content tool builds skeleton files into their bundle's assets, and a skeleton the player
// could not read, or one drawing sprites its bundle lacks, fails the build at its place.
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

class SkeletonBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeContentSource(src_);
    // The demo's knight: its parts' atlas, sprite sheet, skeleton and stage.
    fs::create_directories(dir_);
    // copy_file makes no folders, so dir_ has to exist by now. It also throws on a directory, so
    // the sample folder has to stay flat.
    for (const auto& e :
         fs::directory_iterator(fs::path(GS_SOURCE_DIR) / "samples/demo/bundles/heroes/knight"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
  }
  ProcResult Build() {
    return RunContentTool({"--app", std::string(GS_SOURCE_DIR) + "/apps/demo", "build",
                           src_.string(), (tmp_.path() / "built").string()});
  }
  TempDir tmp_;
  // Members are initialised in the order they are declared, and this path is made from tmp_ and
  // the next one from this, so the order of the three must stay.
  fs::path src_ = tmp_.path() / "src";
  fs::path dir_ = src_ / "bundles" / "heroes" / "knight";
};

TEST_F(SkeletonBuild, TheKnightBecomesASkeletonAssetBesideItsSprites) {
  auto r = Build();
  ASSERT_EQ(r.status, 0) << r.output;
  std::set<std::pair<engine::AssetKind, std::string>> found;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "built")) {
    auto b = engine::BundleFile::Parse(ReadWholeFile(e.path()));
    // Files that do not parse as a bundle are passed over, and the right bundle is known by the
    // name stored in it, not by its file name.
    if (!b || b->name() != "heroes/knight.ab") continue;
    for (const engine::BundleEntry& entry : b->entries()) found.emplace(entry.kind, entry.name);
  }
  EXPECT_TRUE(found.count({engine::AssetKind::Skeleton, "knight"}));
  EXPECT_TRUE(found.count({engine::AssetKind::Sprite, "knight_sword"}));
  EXPECT_TRUE(found.count({engine::AssetKind::Template, "KnightStage"}));
}

TEST_F(SkeletonBuild, BadSkeletonsFailTheBuildAtTheirPlace) {
  const struct {
    const char* name;
    const char* text;
    const char* finding;
  } cases[] = {
      {"a slot on a missing bone",
       "{\"bones\": [{\"name\": \"root\"}],\n \"slots\": [{\"name\": \"s\", \"bone\": \"arm\"}]}",
       "bad.skeleton.json:2:26: error: slot \"s\": no bone named \"arm\""},
      {"a cycle",
       "{\"bones\": [{\"name\": \"root\"}, {\"name\": \"a\", \"parent\": \"b\"},\n  {\"name\": "
       "\"b\", \"parent\": \"a\"}]}",
       "bad.skeleton.json:1:44: error: bone \"a\": its parents lead back to it (a cycle)"},
      {"a sprite the bundle lacks",
       "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"s\", \"bone\": \"root\"}],\n"
       " \"skins\": {\"default\": {\"s\": {\"ghost\": {\"width\": 4, \"height\": 4}}}}}",
       "bad.skeleton.json:2:30: error: attachment \"ghost\" of skin \"default\": no sprite "
       "\"ghost\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so a build meets one bad skeleton at a time beside the
    // knight.
    WriteTextFile(dir_ / "bad.skeleton.json", c.text);
    auto r = Build();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.finding), std::string::npos) << r.output;
  }
}

}  // namespace
