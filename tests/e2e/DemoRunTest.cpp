// scripts/run-demo, the script behind `make demo`, run on this build into a scratch folder:
// the devserver, both content builds, the signed package and the two player starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(GS_SOURCE_DIR) + "/scripts/run-demo";

// Bounded from outside as well: the script stops its devserver when told to end.
gstest::ProcResult RunDemo(const std::string& args) {
  return gstest::RunShell("timeout -k 10 100 '" + kScript + "' " + args);
}

TEST(DemoRun, UpdatesTo102RunsTheUpdatedScriptsThenFindsEverythingCurrent) {
  gstest::TempDir work;
  const std::string build = gstest::BuildDir();
  gstest::ProcResult r = RunDemo("'" + build + "' --headless --work '" + work.str() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string first = gstest::ReadWholeFile(work.path() / "first-start.log");
  const std::string second = gstest::ReadWholeFile(work.path() / "second-start.log");
  for (const char* line : {"解压版本文件结束:True", "[UIStartUp] 正在下载更新",
                           "demo: content 1.0.2 (downloaded from the update service)",
                           "demo: echo 7 hello 2.5", "demo: bag 木剑, 回血药, Lantern"})
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  EXPECT_NE(second.find(R"(版本校检:{"serverstatus":0,"type":0,)"), std::string::npos) << second;
  EXPECT_NE(second.find("demo: content 1.0.2"), std::string::npos) << second;
  EXPECT_EQ(second.find("开始解压版本文件"), std::string::npos) << second;
  // The package was signed with a key made for this run, which stays in the work folder.
  EXPECT_TRUE(fs::exists(work.path() / "server/packages/1.0.1-1.0.2.zip.sig"));
  EXPECT_NE(gstest::ReadWholeFile(work.path() / "settings/gameshell.json").find("packagePublicKey"),
            std::string::npos);
  EXPECT_NE(gstest::ReadWholeFile(work.path() / "devserver.log").find("devserver: stopped"),
            std::string::npos);
  EXPECT_NE(r.output.find("run-demo: OK"), std::string::npos) << r.output;
}

TEST(DemoRun, RefusesABadCommandLineAndAMissingBuild) {
  gstest::TempDir work, empty, someoneElses;
  gstest::WriteTextFile(someoneElses.path() / "notes.txt", "keep me");
  const std::string build = gstest::BuildDir(), emptyDir = empty.str();
  struct Case {
    std::string args;
    int status;
    const char* text;
  } cases[] = {
      {"", 2, "usage: run-demo BUILD_DIR"},
      {"'" + build + "' --bogus", 2, "unknown option --bogus"},
      {"'" + build + "' --work", 2, "usage: run-demo BUILD_DIR"},
      {"'" + emptyDir + "' --work '" + work.str() + "'", 1, "/apps/player/gameshell is missing"},
      // The work folder is emptied first: never one that holds something else.
      {"'" + build + "' --headless --work '" + someoneElses.str() + "'", 1,
       "was not made by run-demo"},
  };
  for (const Case& c : cases) {
    gstest::ProcResult r = RunDemo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(gstest::ReadWholeFile(someoneElses.path() / "notes.txt"), "keep me");
}

}  // namespace
