// Runs the real player and content tool as processes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

using gstest::ProcResult;

// Each test builds command lines for the player or the content tool, runs them to their end
// through the shell, and checks only exit status and printed text. Apps and data live in temporary
// folders, so no run sees what another test left behind. The exit statuses tell stages apart: 2
// for a command line that is refused, 1 for a start or command that fails later, 0 for success.
// Where content is needed, the tool has to finish its build before the player starts on the same
// app folder.
ProcResult Exec(const std::string& cmd) { return gstest::RunShell(cmd); }

TEST(PlayerProcess, BootsTheDemoHeadlessAndQuits) {
  gstest::TempDir data;
  ProcResult r =
      Exec(std::string(GS_PLAYER_EXE) + " --headless --frames 30 --fixed-dt 0.0166666667 --data " +
           data.str() + " --screen 1080x1920 --safe-area 0,60,1080,1800");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("version:1.0.1"), std::string::npos) << r.output;
  // The safe area is given as x, y, width, height, and the last two numbers are its edges along
  // the height: 60, and 60 + 1800 = 1860.
  EXPECT_NE(
      r.output.find("Screen:1080|1920|(x:0.00, y:60.00, width:1080.00, height:1800.00)|60|1860"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("[StartGame]"), std::string::npos) << r.output;
}

// An app that opted out of package signing is told so at every start; a wrong type is refused.
TEST(PlayerProcess, WarnsAtEveryStartOfAnAppThatTakesUnsignedPackages) {
  const std::string demo = std::string(GS_SOURCE_DIR) + "/apps/demo";
  std::string settings;
  {
    std::FILE* f = std::fopen((demo + "/gameshell.json").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) settings.append(buf.data(), n);
    std::fclose(f);
  }
  // Cutting at the last closing brace leaves the object open, so a case can append members before
  // the brace is put back. Each non-empty extra starts with a comma because it follows the demo's
  // own members.
  const std::string head = settings.substr(0, settings.rfind('}'));
  const struct {
    const char* name;
    std::string extra;  // members added to the demo's settings
    int status;
    bool warned;
    const char* text;
  } cases[] = {
      {"the demo", "", 0, false, "[StartGame]"},
      {"opted out", R"(,"allowUnsignedPackages": true)", 0, true, "[StartGame]"},
      {"opted out with a key", R"(,"allowUnsignedPackages": true,"packagePublicKey": "k")", 0,
       false, "[StartGame]"},
      {"not a boolean", R"(,"allowUnsignedPackages": "yes")", 1, false,
       "\"allowUnsignedPackages\" has the wrong type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gstest::TempDir app, data;
    std::filesystem::copy(demo, app.path(), std::filesystem::copy_options::recursive);
    {
      std::FILE* f = std::fopen((app.str() + "/gameshell.json").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      const std::string text = head + c.extra + "}\n";
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    // Both starts share one data folder, so a warning given only on the first start would fail the
    // second pass.
    for (int start = 0; start < 2; ++start) {
      ProcResult r = Exec(std::string(GS_PLAYER_EXE) + " --headless --frames 30 --app " +
                          app.str() + " --data " + data.str());
      EXPECT_EQ(r.status, c.status) << r.output;
      // Comparing presence with the expected flag catches a missing warning as well as an unwanted
      // one: with a key set, the opt-out must stay quiet.
      EXPECT_EQ(r.output.find("allowUnsignedPackages is set") != std::string::npos, c.warned)
          << r.output;
      EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
  }
}

// The table runs from requests that are answered, through values and combinations refused with
// status 2, to one well-formed command line whose app folder does not exist, which gives status 1.
// Each case also checks the message, since many share a status.
TEST(PlayerProcess, RejectsBadOptionsAndAnswersVersion) {
  struct Case {
    const char* args;
    int status;
    const char* text;
  } cases[] = {
      {"--version", 0, "gameshell "},
      {"--help", 0, "--fixed-dt"},
      {"--frames x", 2, "bad --frames value"},
      {"--screen 100", 2, "bad --screen value"},
      {"--network lte", 2, "bad --network value"},
      {"--bogus", 2, "unknown option --bogus"},
      {"--template /tmp", 2, "--template needs --dev SRC"},
      {"--dev /tmp --app /tmp", 2, "leave out --app"},
      {"--dev /tmp --exec x.lua", 2, "leave out --exec"},
      {"--headless --frames 1 --app /nonexistent", 1, "cannot read /nonexistent/gameshell.json"},
  };
  for (const Case& c : cases) {
    ProcResult r = Exec(std::string(GS_PLAYER_EXE) + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
}

TEST(ContentProcess, HashesWithTheAppKeyOrAGivenOne) {
  ProcResult a = Exec(std::string(GS_CONTENT_EXE) +
                      " --app " GS_SOURCE_DIR "/apps/demo hash VersionConfig.bytes ui/login.ab");
  ASSERT_EQ(a.status, 0) << a.output;
  // Two names of 36 bytes each make 72. This is an ASSERT because the comparison below takes the
  // first 35 characters as the whole first name, without its newline.
  ASSERT_EQ(a.output.size(), 2 * 36u) << a.output;  // two names of 35 characters and a newline
  // No app, no key: never another app's key, but the option that gives one.
  ProcResult b = Exec(std::string(GS_CONTENT_EXE) + " hash VersionConfig.bytes 2>&1");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.output.find("no --app DIR given"), std::string::npos) << b.output;
  ProcResult c = Exec(std::string(GS_CONTENT_EXE) + " hash --key other VersionConfig.bytes");
  EXPECT_EQ(c.status, 0);
  // The same input name hashed under another key has to give a different result, which shows that
  // --key really reaches the hash.
  EXPECT_NE(c.output.substr(0, 35), a.output.substr(0, 35));
  EXPECT_EQ(Exec(std::string(GS_CONTENT_EXE) + " nosuch").status, 2);
}

TEST(PlayerProcess, LoadsContentBuiltByTheToolAndShowsItsReferences) {
  gstest::TempDir app, data;
  // Only the settings and Resources are copied, so the bundles the player loads can come only from
  // the build below. Build and player get the same --app folder and so work from the same
  // settings.
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/gameshell.json", app.path() / "gameshell.json");
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/Resources", app.path() / "Resources",
                        std::filesystem::copy_options::recursive);
  ProcResult build =
      Exec(std::string(GS_CONTENT_EXE) + " --app " + app.str() +
           " build " GS_SOURCE_DIR "/samples/demo " + app.str() + "/StreamingAssets/Res");
  // Stops here on a failed build, so that its own output is shown and not a later loading error.
  ASSERT_EQ(build.status, 0) << build.output;
  ProcResult r =
      Exec(std::string(GS_PLAYER_EXE) + " --headless --seconds 20 --app " + app.str() + " --data " +
           data.str() + " --exec " GS_SOURCE_DIR "/tests/lua/exec/load_demo_bundles.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("created\tLoginPanel"), std::string::npos) << r.output;
  // PrintInfo lists the template's bundle and its atlas dependency with their use counts.
  EXPECT_NE(r.output.find("ui/login.ab  use:2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("common/atlas.ab  use:1"), std::string::npos) << r.output;
}

}  // namespace
