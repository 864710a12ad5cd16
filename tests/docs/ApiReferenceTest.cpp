// The reference docs committed under docs/ are what the generator writes from the registry,
// and the Lua annotations declare every type they name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "docs/LuaAnnotationCheck.h"
#include "engine/reflect/ApiDump.h"

namespace {

// A file that cannot be opened reads as "", so callers that need content must check for it. Binary
// mode keeps line endings as they are for the byte comparison.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Puts all findings into one failure message; an empty list gives "", which the tests compare
// against.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// LuaJIT's own parser: the annotations file is Lua an editor can load.
std::string ParseError(const std::string& text, const std::string& name) {
  std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
  // Loading compiles the chunk without running it. The leading "=" makes Lua use the name as given
  // in its error messages.
  if (luaL_loadbuffer(L.get(), text.data(), text.size(), ("=" + name).c_str()) == 0) return "";
  // The message belongs to the Lua state; the returned string copies it before the state is
  // closed.
  return lua_tostring(L.get(), -1);
}

// Runs the player to write the docs into a temporary folder, then compares each file byte for byte
// with the committed one.
TEST(ApiReference, CommittedDocsAreWhatTheGeneratorWrites) {
  gstest::TempDir out;
  gstest::ProcResult r = gstest::RunShell(std::string(GS_PLAYER_EXE) + " --api-docs " + out.str());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("undocumented:"), std::string::npos) << r.output;
  for (const char* name : {"api.md", "api.lua", "layout.schema.json"}) {
    std::string committed = Read(std::string(GS_SOURCE_DIR) + "/docs/" + name);
    std::string written = Read((out.path() / name).string());
    // Read gives "" for a missing file, so without this check two missing files would compare
    // equal.
    ASSERT_FALSE(written.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps both whole files out of the failure message.
    EXPECT_TRUE(committed == written)
        << "docs/" << name << " is not what the registry gives now: run `make api-docs`";
  }
}

TEST(ApiReference, AnnotationsParseAndDeclareEveryTypeTheyName) {
  // The committed file (what editors load) and this binary's registry, probes included.
  std::string committed = Read(std::string(GS_SOURCE_DIR) + "/docs/api.lua");
  // Empty text would parse and give no findings, so a missing file would pass both checks below.
  ASSERT_FALSE(committed.empty());
  std::string live = engine::reflect::DumpApiLuaAnnotations();
  for (const auto& [name, text] : {std::pair{"docs/api.lua", committed}, {"live", live}}) {
    EXPECT_EQ(ParseError(text, name), "") << name;
    EXPECT_EQ(Joined(gstest::CheckLuaAnnotations(text, name)), "") << name;
  }
}

TEST(ApiReference, CheckerFindsUndeclaredTypes) {
  struct Case {
    const char* text;
    const char* finding;  // "" when clean
  };
  const Case cases[] = {
      {"---@class A\n---@field b B\n", "x:2: undeclared type 'B' in ---@field"},
      {"---@class A\n---@param f fun(go: A, n: integer): C\n",
       "x:2: undeclared type 'C' in ---@param"},
      {"---@class A : Base\n", "x:1: undeclared type 'Base' in ---@class"},
      {"---@overload fun(a?: Missing)\n", "x:1: undeclared type 'Missing' in ---@overload"},
      {"---@return table<string, Gone[]>\n", "x:1: undeclared type 'Gone' in ---@return"},
      {"---@alias Code\n---| 101 # open\n---| Other # ?\n", "x:3: undeclared type 'Other' in ---|"},
      {"---@enum E\n---@class A\n---@param e E # default: 1\n---@param l (fun(x: A))[]\n"
       "---@param t table<string, A|nil>\n",
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = gstest::CheckLuaAnnotations(c.text, "x");
    // Comparing the whole joined list also fails on an extra finding; the newline is the one
    // Joined adds after each.
    if (*c.finding)
      EXPECT_EQ(Joined(found), std::string(c.finding) + "\n") << c.text;
    else
      EXPECT_TRUE(found.empty()) << c.text << Joined(found);
  }
}

// The layouts the repository ships, as an editor checks them against the schema.
TEST(ApiReference, LayoutSchemaTakesTheShippedLayoutsAndRefusesMistakes) {
  namespace fs = std::filesystem;
  const std::string src = GS_SOURCE_DIR;
  // Ends without a space: each path appended to it has to bring its own.
  const std::string validate =
      "python3 " + src + "/tests/docs/validate_layouts.py " + src + "/docs/layout.schema.json";
  std::string shipped;
  for (const char* dir : {"/samples/demo", "/apps/demo/Resources", "/apps/content/starter"})
    for (const auto& e : fs::recursive_directory_iterator(src + dir)) {
      std::string p = e.path().string();
      if (p.ends_with(".prefab.json") || p.ends_with(".scene.json")) shipped += " " + p;
    }
  // Guards the walk: had it gathered no layouts, the validator would run without any file and its
  // success would show nothing.
  ASSERT_NE(shipped.find("StartPanel.prefab.json"), std::string::npos);
  gstest::ProcResult good = gstest::RunShell(validate + shipped);
  EXPECT_EQ(good.status, 0) << good.output;

  struct Case {
    const char* layout;
    const char* fragment;  // in the validator's line about it
  };
  // One mistake per layout: a misspelt key, an unknown component type, a colour of five digits, a
  // bad alignment, a size with one number, a misspelt key on the object, and a layer given as
  // text.
  const Case cases[] = {
      {R"({"name": "A", "components": [{"type": "Image", "colour": "#FFFFFF"}]})", "colour"},
      {R"({"name": "A", "components": [{"type": "Imagee"}]})", "Imagee"},
      {R"({"name": "A", "components": [{"type": "Image", "color": "#12345"}]})", "color"},
      {R"({"name": "A", "components": [{"type": "Text", "alignment": "Middle"}]})", "alignment"},
      {R"({"name": "A", "components": [{"type": "RectTransform", "sizeDelta": [1]}]})",
       "sizeDelta"},
      {R"({"name": "A", "chidren": []})", "chidren"},
      {R"({"objects": [{"name": "A", "layer": "UI"}]})", "layer"},
  };
  gstest::TempDir dir;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index gives each case its own file, bad0.prefab.json onwards, with the same ending as
    // the shipped prefabs.
    std::string path = (dir.path() / ("bad" + std::to_string(i) + ".prefab.json")).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // validator starts.
    std::ofstream(path) << cases[i].layout;
    gstest::ProcResult r = gstest::RunShell(validate + " " + path);
    EXPECT_NE(r.status, 0) << cases[i].layout << "\n" << r.output;
    // A non-zero status alone could also mean that the script failed to start; the line naming
    // this path shows that the layout itself was refused.
    EXPECT_NE(r.output.find("bad " + path), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(cases[i].fragment), std::string::npos) << cases[i].layout << "\n"
                                                                   << r.output;
  }
}

}  // namespace
