// The starter project from `gameshell-content new`: built with no option but its folder, and
// booted by the player with no error line, its panel open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "shell/settings/AppSettings.h"

namespace {

namespace fs = std::filesystem;
using gstest::RunContentTool;

TEST(StarterProject, NewBuildsWithoutOptionsAndBootsWithNoErrorLine) {
  gstest::TempDir tmp;
  const fs::path project = tmp.path() / "mygame", app = tmp.path() / "app";
  auto r = RunContentTool({"new", project.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  // Its own secrets: not the demo's, and the private key beside the content, not in it.
  auto settings = LuaFramework::AppSettings::Load((project / "app").string());
  auto demo = LuaFramework::AppSettings::Load(std::string(GS_SOURCE_DIR) + "/apps/demo");
  ASSERT_TRUE(settings && demo);
  EXPECT_NE(settings.value().apiCode, demo.value().apiCode);
  EXPECT_NE(settings.value().md5FileNameKey, demo.value().md5FileNameKey);
  EXPECT_NE(settings.value().packagePublicKey.find("BEGIN PUBLIC KEY"), std::string::npos);
  EXPECT_TRUE(fs::exists(project / "keys" / "package-private.pem"));
  EXPECT_EQ(fs::status(project / "keys" / "package-private.pem").permissions() &
                (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  // A second `new` into it would overwrite the keys: refused.
  EXPECT_EQ(RunContentTool({"new", project.string()}).status, 1);

  r = RunContentTool({"app", project.string(), app.string(), "--warnings-as-errors"});
  ASSERT_EQ(r.status, 0) << r.output;
  // From a folder inside the project too, and never from the working directory.
  r = RunContentTool({"build", (project / "content").string(), (tmp.path() / "b").string()});
  EXPECT_EQ(r.status, 0) << r.output;

  gstest::ProcResult run = gstest::RunShell(
      "cd / && timeout -k 5 60 '" + std::string(GS_PLAYER_EXE) + "' --headless --app '" +
      app.string() + "' --data '" + (tmp.path() / "data").string() + "' --seconds 8 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("starter: Main"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("starter: panel open with 3 rows"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
}

// Outside a project, a command that needs an app's keys says which option gives them.
TEST(StarterProject, WithoutAppOrProjectTheToolNamesTheOption) {
  gstest::TempDir tmp;
  gstest::MakeContentSource(tmp.path() / "src");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"build", (tmp.path() / "src").string(), (tmp.path() / "out").string()}},
      {{"app", (tmp.path() / "src").string(), (tmp.path() / "app").string(), "--allow-unsigned"}},
      {{"hash", "name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = RunContentTool(c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no --app DIR given"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
  }
}

}  // namespace
