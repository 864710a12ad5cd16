// `gameshell --exec`: the real player running script files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

using gstest::ProcResult;
using gstest::RunShell;

// The arguments reach the shell as one unquoted string, so paths in them must not contain spaces.
ProcResult RunPlayer(const std::string& args) {
  return RunShell(std::string(GS_PLAYER_EXE) + " " + args);
}

// Ends in a slash, so script names are appended directly.
const std::string kDir = std::string(GS_SOURCE_DIR) + "/tests/lua/";

// Needs protoc on the path to compile the small schema that the script gets through an environment
// variable. Exit code 0 alone would prove little, because running out of frames also exits 0, so
// the test looks for the script's own output too.
TEST(ExecScript, RunsModulesAndShellClassesWaitsAndQuits) {
  gstest::TempDir data;
  std::ofstream(data.path() / "smoke.proto")
      << "syntax = \"proto3\"; package smoke; enum Kind { PING = 0; PONG = 1; }\n"
         "message Ping { int32 seq = 1; string tag = 2; Kind kind = 3; }\n";
  ProcResult p =
      RunShell("cd " + data.str() + " && protoc --descriptor_set_out=smoke.desc smoke.proto");
  ASSERT_EQ(p.status, 0) << p.output;
  // Built by hand and not with RunPlayer, since the variable must stand before the program name.
  // 600 frames of 1/60 s allow 10 s of game time, while a wait of 0.25 s takes about 15 frames.
  ProcResult r = RunShell("SMOKE_PB_DESC=" + data.str() + "/smoke.desc " + GS_PLAYER_EXE +
                          " --headless --fixed-dt 0.0166666667 --frames 600 --data " + data.str() +
                          " --lua-path " + kDir + "exec_path --exec " + kDir + "exec/smoke.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("smoke started"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("waited 0.25"), std::string::npos) << r.output;
}

// The frame limit would end the run with 0, so a 1 here comes from the failed chunk. The message
// must name the file and its line.
TEST(ExecScript, AnErrorInTheMainChunkExitsOneWithItsTraceback) {
  gstest::TempDir data;
  ProcResult r = RunPlayer("--headless --fixed-dt 0.02 --frames 5 --data " + data.str() +
                           " --exec " + kDir + "exec/failing.lua");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("failing.lua:1: exec main chunk failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stack traceback"), std::string::npos) << r.output;
}

// Three frames of 0.02 s are 0.06 s of game time, after which the player stops by itself and
// counts that as success.
TEST(ExecScript, FrameLimitEndsAScriptThatNeverQuits) {
  gstest::TempDir data;
  ProcResult r = RunPlayer("--headless --fixed-dt 0.02 --frames 3 --data " + data.str() +
                           " --exec " + kDir + "exec/helper.lua");
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace

namespace {

// Dumps the API into an empty folder and checks samples of both forms, the Markdown pages and the
// Lua annotations.
TEST(DumpApi, WritesAPagePerModuleAndLuaAnnotations) {
  gstest::TempDir out;
  ProcResult r = RunPlayer("--dump-api " + out.str());
  ASSERT_EQ(r.status, 0) << r.output;
  // Every class and member scripts see is described and names its parameters.
  EXPECT_EQ(r.output.find("undocumented:"), std::string::npos) << r.output;
  // A file that is missing reads as an empty string, so the searches for expected text fail on it.
  auto read = [&](const char* name) {
    std::ifstream in(out.path() / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  std::string index = read("index.md"), lf = read("LuaFramework.md"), global = read("Global.md"),
              lua = read("api.lua");
  EXPECT_NE(index.find("[LuaFramework](LuaFramework.md)"), std::string::npos) << index;
  EXPECT_NE(index.find("[VersionSpace](VersionSpace.md)"), std::string::npos) << index;
  EXPECT_NE(lf.find("## LuaFramework.LuaHelper"), std::string::npos);
  EXPECT_NE(lf.find("static `OnJsonCallFunc(string data, function func)`"), std::string::npos);
  // Optional parameters stand in square brackets together with their default value.
  EXPECT_NE(
      lf.find("static `CallMethod(string module, string func, [any p1 = nil], [any p2 = nil], "
              "[any p3 = nil])`"),
      std::string::npos);
  EXPECT_NE(lf.find("`ParticleSystemEnable`: boolean (w)"), std::string::npos);
  EXPECT_NE(global.find("## LuaObject"), std::string::npos);
  EXPECT_NE(global.find("## Time"), std::string::npos);
  EXPECT_EQ(global.find("LuaLooper"), std::string::npos) << "the driver is not for scripts";
  EXPECT_NE(lua.find("LuaFramework = {}"), std::string::npos);
  EXPECT_NE(lua.find("---@class LuaFramework.Util"), std::string::npos);
  EXPECT_NE(
      lua.find(
          "---@param source string\n---@return string\nfunction LuaFramework.Util.md5(source) end"),
      std::string::npos);
  // The optional parameter gets a question mark and its default in a remark. Methods called on an
  // object are written with a colon, static ones like md5 above with a dot.
  EXPECT_NE(lua.find("---@param func string\n---@param data? any # default: nil\nfunction "
                     "LuaObject:CallLua(func, "
                     "data) end"),
            std::string::npos);
}

}  // namespace
