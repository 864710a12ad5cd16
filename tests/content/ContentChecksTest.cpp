/*
 * Checks the content checker on its own and through the content tool. The first tests hand a
 * ContentChecker small layouts, scripts and a Resources folder, then compare its printed report
 * with the expected position, message and suggested fix. The last one runs the tool's build to see
 * how errors and warnings turn into an exit status. Mistakes are paired with correct input that
 * must give no finding, so a check that is too strict fails here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "content/ContentToolSupport.h"
#include "shell/content/ContentCheck.h"

namespace {

namespace fs = std::filesystem;
using gstest::RunContentTool;
using gstest::WriteTextFile;

const std::string kDemo = std::string(GS_SOURCE_DIR) + "/apps/demo";

// Renders the report as text, so the tests compare the lines a user would read.
std::string Printed(const ContentChecker& c) {
  std::ostringstream s;
  c.Report(s, false);
  return s.str();
}

// Each mistake a layout can hold, and the finding it gives: where, what, and the fix offered.
TEST(ContentChecks, EachLayoutMistakeIsReportedWhereItIsWithAFix) {
  // The bundles a layout may refer to, each with its asset names. The cases are checked as part of
  // ui/start, so a bare name such as "frame" is looked up there, while other bundles are named in
  // full.
  const BundleAssets bundles = {{"ui/start", {"StartPanel", "frame"}},
                                {"common/atlas", {"btn_ok"}}};
  struct Case {
    const char* name;
    std::string layout;
    std::string expected;  // "line:column: error: ..." or a part of the hint
    std::string hint;
  } cases[] = {
      {"unknown component type", "{\"name\": \"P\",\n \"components\": [{\"type\": \"Imgae\"}]}",
       "x.json:2:18: error: P: unknown component type 'Imgae'", "did you mean 'Image'?"},
      {"misspelled field",
       "{\"name\": \"P\", \"components\": [\n  {\"type\": \"Text\", \"fontSzie\": 20}]}",
       "x.json:2:20: error: P.Text: no field 'fontSzie'", "did you mean 'fontSize'?"},
      {"value of the wrong type",
       "{\"name\": \"P\", \"components\": [{\"type\": \"Text\", \"fontSize\": \"big\"}]}",
       "error: P.Text.fontSize: cannot use a string as int", "write a number"},
      {"enum name that does not exist",
       "{\"name\": \"P\", \"components\": [{\"type\": \"Text\", \"alignment\": \"Middle\"}]}",
       "error: P.Text.alignment: cannot use a string as", "MiddleCenter"},
      {"asset in a bundle that no folder makes",
       "{\"name\": \"P\", \"components\": [{\"type\": \"Image\",\n"
       "  \"sprite\": {\"bundle\": \"common/atlaz\", \"asset\": \"btn_ok\"}}]}",
       "x.json:2:3: error: P.Image.sprite: no bundle 'common/atlaz' (no folder "
       "bundles/common/atlaz/)",
       "did you mean 'common/atlas'?"},
      {"asset the bundle does not hold",
       "{\"name\": \"P\", \"components\": [{\"type\": \"Image\", \"sprite\": \"fram\"}]}",
       "error: P.Image.sprite: the bundle 'ui/start' has no asset 'fram'", "did you mean 'frame'?"},
      {"a table where an asset goes (the run-time 'cannot use a table as Sprite')",
       "{\"name\": \"P\", \"components\": [{\"type\": \"Image\", \"sprite\": {\"name\": "
       "\"frame\"}}]}",
       "error: P.Image.sprite: an asset is named as {\"bundle\": \"...\", \"asset\": \"...\"}", ""},
      {"object path that is not in the layout",
       "{\"name\": \"P\", \"components\": [{\"type\": \"ScrollRect\", \"content\": "
       "\"P/Viewport/Contnet\"}],\n"
       " \"children\": [{\"name\": \"Viewport\", \"children\": [{\"name\": \"Content\"}]}]}",
       "error: P.ScrollRect.content: no object at the path 'P/Viewport/Contnet' in this layout",
       "did you mean 'P/Viewport/Content'?"},
      {"component without a type", "{\"name\": \"P\", \"components\": [{\"color\": \"#fff\"}]}",
       "x.json:1:30: error: P: a component without \"type\"", ""},
      {"broken JSON", "{\"name\": \"P\",\n \"components\": [}",
       "x.json:2:17: error: not valid JSON", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentChecker checker(bundles);
    checker.CheckLayout("x.json", c.layout, "ui/start");
    const std::string printed = Printed(checker);
    // One mistake must give exactly one finding, without follow-up errors; the assertion also
    // guards the access to element 0 below.
    ASSERT_EQ(checker.findings().size(), 1u) << printed;
    EXPECT_TRUE(checker.findings()[0].error);
    EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.hint), std::string::npos) << printed;
  }
  // What is right gives nothing: the same fields, types, assets and paths spelled correctly.
  ContentChecker clean(bundles);
  clean.CheckLayout("ok.json",
                    R"({"name": "P", "components": [
                         {"type": "Image", "sprite": "frame", "color": "#FF0000"},
                         {"type": "Text", "fontSize": 20, "alignment": "MiddleCenter"},
                         {"type": "ScrollRect", "content": "P/Viewport/Content"}],
                        "children": [{"name": "Viewport", "children": [{"name": "Content",
                          "components": [{"type": "Image",
                            "sprite": {"bundle": "common/atlas", "asset": "btn_ok"}}]}]}]})",
                    "ui/start");
  EXPECT_EQ(Printed(clean), "");
}

TEST(ContentChecks, ScriptsAreParsedAndTheFindingPointsAtTheToken) {
  const BundleAssets none;
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  } cases[] = {
      {"missing end", "function Main()\n  print('x')\n", "g.lua:3:1: error: 'end' expected"},
      {"stray token", "local a = 1\nlocal b = = 2\n",
       "g.lua:2:11: error: unexpected symbol near '='"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentChecker checker(none);
    checker.CheckScript("g.lua", c.script);
    EXPECT_NE(Printed(checker).find(c.expected), std::string::npos) << Printed(checker);
  }
  ContentChecker ok(none);
  ok.CheckScript("ok.lua", "function Main() print('x') end\n");
  EXPECT_TRUE(ok.findings().empty()) << Printed(ok);
}

// The Resources kit: what the boot needs from the app template, and the string files' line ends.
TEST(ContentChecks, ResourcesKitAndStringFiles) {
  gstest::TempDir tmp;
  const BundleAssets none;
  const fs::path kit = tmp.path() / "Resources";
  // The scene is valid, but its one object has no components, so nothing carries Main.
  WriteTextFile(kit / "main.scene.json", R"({"objects": [{"name": "GameManager"}]})");
  WriteTextFile(kit / "string_en.txt", "one\ntwo\r\n");
  ContentChecker checker(none);
  checker.CheckResourcesKit(kit);
  const std::string printed = Printed(checker);
  EXPECT_NE(printed.find("main.scene.json:1:1: error: no object carries the component Main"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("string_en.txt:1:4: warning: a line ends in LF alone"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("CRLF"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Restart.scene.json:1:1: warning: no Restart scene"), std::string::npos)
      << printed;

  ContentChecker missing(none);
  missing.CheckResourcesKit(tmp.path() / "nothing");
  EXPECT_NE(Printed(missing).find("error: no Resources/ folder"), std::string::npos);

  ContentChecker demo(none);
  // The demo's own kit is the model of a correct one and must stay without findings.
  demo.CheckResourcesKit(kDemo + "/Resources");
  EXPECT_EQ(Printed(demo), "");
}

// Through the program: errors stop the build with status 1, warnings only with
// --warnings-as-errors; the demo content builds clean.
TEST(ContentChecks, ErrorsAndWarningsDecideTheExitStatus) {
  gstest::TempDir tmp;
  const fs::path src = tmp.path() / "src";
  gstest::MakeContentSource(src);  // no base bundles: a warning
  auto r = RunContentTool({"--app", kDemo, "build", src.string(), (tmp.path() / "a").string()});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("warning: no bundle lua/lua_pb"), std::string::npos) << r.output;
  r = RunContentTool(
      {"--app", kDemo, "build", src.string(), (tmp.path() / "b").string(), "--warnings-as-errors"});
  // The same source and the same warning as in the first run; only the flag turns it into a
  // failure, and a failed build must not leave an output folder.
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_FALSE(fs::exists(tmp.path() / "b"));

  WriteTextFile(src / "lua" / "Broken.lua", "function f(\n");
  r = RunContentTool({"--app", kDemo, "build", src.string(), (tmp.path() / "c").string()});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Broken.lua:2:"), std::string::npos) << r.output;

  // Under the strict flag one new warning in the sample content is enough to fail this run.
  r = RunContentTool({"--app", kDemo, "build", std::string(GS_SOURCE_DIR) + "/samples/demo",
                      (tmp.path() / "demo").string(), "--warnings-as-errors"});
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
