// The script interface as the docs print it: parameter names, optional markers, value types,
// descriptions, and the list of what the docs still miss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reflect/ApiDump.h"
#include "engine/reflect/Bind.h"

namespace {

struct DocumentedProbe {
  int level = 0;
  int Take(int count, bool keep) { return keep ? count : -count; }
};
struct UndocumentedProbe {
  int level = 0;
  static int Raw(int a) { return a; }
};

GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<DocumentedProbe>("DocumentedProbe")
      .Module("DocProbe")
      .Doc("A probe with everything described")
      .Field("level", &DocumentedProbe::level)
      .Doc("How far it got")
      .Method("Take", &DocumentedProbe::Take, {"count", {"keep", true}})
      .Doc("Takes count");
  ClassBuilder<UndocumentedProbe>("UndocumentedProbe")
      .Module("DocProbe")
      .Constructor<>()
      .Field("level", &UndocumentedProbe::level)
      .Method("Raw", &UndocumentedProbe::Raw);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ApiDumpTest, MarkdownShowsNamesOptionalMarkersDescriptionsAndValueTypes) {
  std::string md = engine::reflect::DumpApiMarkdown();
  EXPECT_TRUE(Has(md, "## DocProbe.DocumentedProbe\n\nA probe with everything described\n"));
  EXPECT_TRUE(Has(md, "- `level`: int (rw) — How far it got\n"));
  EXPECT_TRUE(Has(md, "- `Take(int count, [boolean keep = true])` -> int — Takes count\n"));
  EXPECT_TRUE(Has(md, "- static `Raw(int)` -> int\n")) << "unnamed parameters show their types";
  EXPECT_TRUE(Has(md, "## Value types"));
  EXPECT_TRUE(Has(md, "- `Rect` {x, y, width, height}"));
  EXPECT_TRUE(Has(md, "- `Color` {r, g, b, a}"));
  auto pages = engine::reflect::DumpApiMarkdownPages();
  EXPECT_TRUE(Has(pages["index.md"], "- `Quaternion` {x, y, z, w}"));
  EXPECT_TRUE(Has(pages["DocProbe.md"], "Takes count"));
}

TEST(ApiDumpTest, AnnotationsNameParametersAndMarkOptionalOnes) {
  std::string lua = engine::reflect::DumpApiLuaAnnotations();
  EXPECT_TRUE(Has(lua,
                  "--- Takes count\n---@param count integer\n---@param keep? boolean\n"
                  "---@return integer\nfunction DocProbe.DocumentedProbe:Take(count, keep) end\n"));
  EXPECT_TRUE(
      Has(lua, "--- A probe with everything described\n---@class DocProbe.DocumentedProbe\n"));
  EXPECT_TRUE(Has(lua, "---@field level integer # rw — How far it got\n"));
  EXPECT_TRUE(Has(lua, "function DocProbe.UndocumentedProbe.Raw(p1) end"));
  EXPECT_TRUE(Has(lua, "---@class Vector2\n---@field x number\n---@field y number\n"));
}

TEST(ApiDumpTest, GapsListUndescribedMembersAndUnnamedParameters) {
  std::vector<std::string> probeGaps;
  for (const std::string& g : engine::reflect::ApiGaps())
    if (g.rfind("DocProbe.", 0) == 0) probeGaps.push_back(g);
  EXPECT_EQ(probeGaps, (std::vector<std::string>{
                           "DocProbe.UndocumentedProbe: no description",
                           "DocProbe.UndocumentedProbe.New: no description",
                           "DocProbe.UndocumentedProbe.level: no description",
                           "DocProbe.UndocumentedProbe.Raw: parameters without names",
                           "DocProbe.UndocumentedProbe.Raw: no description",
                       }));
}

}  // namespace
