// scripts/run-crash-test on this build: first starts with an update killed with SIGKILL, each
// followed by a normal start that must end with the updated content and the data folder of an
// uninterrupted install.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"

namespace {

const std::string kScript = std::string(GS_SOURCE_DIR) + "/scripts/run-crash-test";

// Bounded from outside as well: the script stops its player and devserver when told to end.
gstest::ProcResult RunCrashTest(const std::string& args) {
  return gstest::RunShell("timeout -k 10 110 '" + kScript + "' " + args);
}

TEST(CrashRun, EveryKilledFirstStartRecoversToTheUninterruptedInstall) {
  gstest::TempDir work;
  const std::string build = gstest::BuildDir();
  gstest::ProcResult r = RunCrashTest("'" + build + "' --runs 3 --work '" + work.str() + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::regex_search(
      r.output, std::regex(R"(run-crash-test: OK: 3 of 3 runs passed \([1-3] killed)")))
      << r.output;
  // A replay needs the seed, and a failure the moment of each kill.
  EXPECT_TRUE(std::regex_search(r.output, std::regex(R"(replay: --seed [0-9]+)"))) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex(R"(run 1: killed at [0-9]+ ms \()")))
      << r.output;
}

TEST(CrashRun, RefusesABadCommandLine) {
  gstest::TempDir work, empty, someoneElses;
  gstest::WriteTextFile(someoneElses.path() / "notes.txt", "keep me");
  const std::string buildDir = gstest::BuildDir(), emptyDir = empty.str();
  const std::string build = "'" + buildDir + "'";
  struct Case {
    std::string args;
    int status;
    const char* text;
  } cases[] = {
      {"", 2, "usage: run-crash-test BUILD_DIR"},
      {build + " --bogus", 2, "unknown option --bogus"},
      {build + " --runs 0", 2, "--runs needs a count"},
      {build + " --seed x", 2, "--seed needs a number"},
      {"'" + emptyDir + "' --work '" + work.str() + "'", 1, "/apps/player/gameshell is missing"},
      {build + " --work '" + someoneElses.str() + "'", 1, "was not made by run-crash-test"},
  };
  for (const Case& c : cases) {
    gstest::ProcResult r = RunCrashTest(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(gstest::ReadWholeFile(someoneElses.path() / "notes.txt"), "keep me");
}

}  // namespace
