// The starter project from `gameshell-content new`: built with no option but its folder, and
// booted by the player with no error line, its panel open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "devserver/DevServerProcess.h"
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

  // The button is pressed once the panel is there, however long the boot (an extraction)
  // took on this machine: a click timed from the start would land before or after it.
  const fs::path input = tmp.path() / "press.txt";
  std::ofstream(input) << "wait log starter: panel open\n"
                          "0.2 click 360 228\n"
                          "wait log starter: row 4 added\n"
                          "0.1 click 360 228\n";
  gstest::ProcResult run = gstest::RunShell(
      "cd / && timeout -k 5 60 '" + std::string(GS_PLAYER_EXE) + "' --headless --app '" +
      app.string() + "' --data '" + (tmp.path() / "data").string() + "' --seconds 12 --input '" +
      input.string() + "' 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("starter: Main"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("starter: panel open with 3 rows"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("starter: row 5 added"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
}

// --strict (for CI) ends the run with 1 at a script error in a main chunk or an entry point;
// without it the same error is a log line and the run goes on.
TEST(StarterProject, StrictExitsOneOnAScriptErrorInAMainChunkOrEntryPoint) {
  struct Case {
    const char* script;  // under content/lua
    const char* find;    // replaced by
    const char* with;
    const char* where;
  } cases[] = {
      {"Logic/Game.lua", "function Game.OnInitOK()\n",
       "function Game.OnInitOK()\n  error('init failed')\n", "Game.OnInitOK"},
      {"Main.lua", "function Main()", "local broken = nil + 1\nfunction Main()", "Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    gstest::TempDir tmp;
    const fs::path project = tmp.path() / "g", app = tmp.path() / "app";
    ASSERT_EQ(RunContentTool({"new", project.string()}).status, 0);
    const fs::path script = project / "content" / "lua" / c.script;
    std::stringstream text;
    text << std::ifstream(script).rdbuf();
    std::string body = text.str();
    size_t at = body.find(c.find);
    ASSERT_NE(at, std::string::npos) << body;
    body.replace(at, std::string(c.find).size(), c.with);
    std::ofstream(script, std::ios::trunc) << body;
    auto built = RunContentTool({"app", project.string(), app.string()});
    ASSERT_EQ(built.status, 0) << built.output;
    // Real time: the boot's extraction takes what it takes here, and --strict ends the run
    // as soon as the script fails.
    const std::string run = "cd / && timeout -k 5 60 '" + std::string(GS_PLAYER_EXE) +
                            "' --headless --app '" + app.string() + "' --seconds 10 --data '" +
                            (tmp.path() / "data").string() + "'";
    gstest::ProcResult strict = gstest::RunShell(run + " --strict 2>&1");
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_NE(strict.output.find(std::string("--strict: the script error in ") + c.where),
              std::string::npos)
        << strict.output;
    EXPECT_EQ(strict.output.find("starter: panel open"), std::string::npos) << strict.output;
    if (&c == &cases[0]) {  // without --strict the same error is a log line, and the run goes on
      gstest::ProcResult lenient = gstest::RunShell(run + " 2>&1");
      EXPECT_EQ(lenient.status, 0) << lenient.output;
      EXPECT_NE(lenient.output.find("init failed"), std::string::npos) << lenient.output;
    }
  }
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

// The guide's update round trip: a new project built as 1.0.1 and 1.0.2, the signed package
// and its release published on the project's devserver, and the 1.0.1 player updating
// itself to run the changed script.
TEST(StarterProject, ANewProjectTakesItsSignedUpdateFromTheDevserver) {
  gstest::TempDir tmp;
  const fs::path project = tmp.path() / "mygame";
  ASSERT_EQ(RunContentTool({"new", project.string()}).status, 0);
  auto replace = [](const fs::path& file, const std::string& from, const std::string& to) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string body = text.str();
    size_t at = body.find(from);
    ASSERT_NE(at, std::string::npos) << file << ": " << body;
    body.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << body;
  };
  replace(project / "content" / "VersionConfig.json", "\"ignoreVersionCheck\": true",
          "\"ignoreVersionCheck\": false");
  fs::create_directories(project / "server" / "packages");
  gstest::DevServerProcess server((project / "server").string());
  const std::string url = server.Url();
  const fs::path app1 = project / "build" / "app1", app2 = project / "build" / "app2";
  auto r = RunContentTool(
      {"app", project.string(), app1.string(), "--version", "1.0.1", "--root-url", url});
  ASSERT_EQ(r.status, 0) << r.output;
  replace(project / "content" / "lua" / "Main.lua", "starter: Main", "starter: Main (updated)");
  r = RunContentTool(
      {"app", project.string(), app2.string(), "--version", "1.0.2", "--root-url", url});
  ASSERT_EQ(r.status, 0) << r.output;
  r = RunContentTool({"package", app1.string(), app2.string(),
                      (project / "server" / "packages" / "1.0.2.zip").string(), "--sign",
                      (project / "keys" / "package-private.pem").string(), "--releases",
                      (project / "server" / "releases.json").string(), "--channel", "android"});
  ASSERT_EQ(r.status, 0) << r.output;

  gstest::ProcResult run = gstest::RunShell(
      "cd / && timeout -k 5 60 '" + std::string(GS_PLAYER_EXE) + "' --headless --app '" +
      app1.string() + "' --data '" + (tmp.path() / "data").string() + "' --ca-file '" +
      server.caFile() + "' --seconds 25 2>&1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("starter: Main (updated)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
}

}  // namespace
