// The content tool builds particle effect files into their bundle's assets; a file the
// player could not read, or one naming a sprite its bundle lacks, fails the build with its
// name and place, and absurd counts are clamped with a warning.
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

class ParticleBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeContentSource(src_);
    // The demo's particle sprites: a sheet of "glow" and "star".
    const fs::path art = fs::path(GS_SOURCE_DIR) / "samples/demo/bundles/fx/sparks";
    fs::create_directories(dir_);
    fs::copy_file(art / "sparks.png", dir_ / "sparks.png");
    fs::copy_file(art / "sparks.sprites.json", dir_ / "sparks.sprites.json");
  }
  ProcResult Build() {
    return RunContentTool({"--app", std::string(GS_SOURCE_DIR) + "/apps/demo", "build",
                           src_.string(), (tmp_.path() / "built").string()});
  }
  TempDir tmp_;
  fs::path src_ = tmp_.path() / "src";
  fs::path dir_ = src_ / "bundles" / "fx";
};

TEST_F(ParticleBuild, EffectsBecomeParticleAssetsAndAbsurdCountsAreClamped) {
  WriteTextFile(dir_ / "burst.particles.json",
                R"({"maxParticles": 1000000000, "sprite": "glow", "emission": {"bursts": [
                    {"time": 0, "count": 1e9, "cycles": 1000000000}]}})");
  // A layout of the bundle names the effect by its asset name.
  WriteTextFile(dir_ / "Fx.prefab.json", R"({"name": "Fx", "components": [
      {"type": "ParticleSystem", "effect": "burst"},
      {"type": "ParticleSystemRenderer", "sprite": "star", "blendMode": "Additive"}]})");
  ProcResult r = Build();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("burst.particles.json: warning: maxParticles: 1000000000 clamped to "
                          "100000"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("emission.bursts[0].cycles: 1000000000 clamped"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
  std::set<std::string> effects;
  for (const auto& e : fs::directory_iterator(tmp_.path() / "built")) {
    auto b = engine::BundleFile::Parse(ReadWholeFile(e.path()));
    if (!b || b->name() != "fx.ab") continue;
    for (const engine::BundleEntry& entry : b->entries())
      if (entry.kind == engine::AssetKind::Particles) effects.insert(entry.name);
  }
  EXPECT_EQ(effects, std::set<std::string>{"burst"});
}

TEST_F(ParticleBuild, AnUnreadableEffectOrAMissingSpriteFailsTheBuild) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"duration\": 2,\n  \"looping\" true}", "bad.particles.json: line 2, column 13"},
      {R"({"shape": {"type": "star"}})", "bad.particles.json: shape.type: \"point\""},
      {R"({"startSize": [1, "big"]})", "bad.particles.json: startSize[1]: a number"},
      {R"({"colorOverLifetime": [{"t": 0.5, "color": [1,1,1]}, {"t": 0.2, "color": [1,1,1]}]})",
       "bad.particles.json: colorOverLifetime[1].t: ascending"},
      {"{\"duration\": 1,\n \"sprite\": \"spark\"}",
       "bad.particles.json: line 2, column 2: sprite: no sprite \"spark\" in this bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteTextFile(dir_ / "bad.particles.json", c.text);
    ProcResult r = Build();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
  }
}

}  // namespace
