// The script interface as the docs print it: parameter names, optional markers, value types,
// descriptions, and the list of what the docs still miss.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/Bind.h"

namespace {

// Every member and parameter here gets a description and a name at registration, so the gaps test
// expects nothing from this type. That test compares the complete list for the DocProbe module, so
// an undescribed member added to any of these probes breaks it.
struct DocumentedProbe {
  int level = 0;
  int Take(int count, bool keep) { return keep ? count : -count; }
};
// Registered without descriptions or parameter names. Each omission is one entry in the gaps test,
// and Raw causes two: one for its parameter and one for its missing text.
struct UndocumentedProbe {
  int level = 0;
  static int Raw(int a) { return a; }
};
// The values skip 1 so that "Fast = 2" in the dump must come from the enumerator's value and not
// from its position in the list.
enum class ProbeMode { Slow = 0, Fast = 2 };
struct ShapedProbe {
  ProbeMode mode = ProbeMode::Slow;
  // A std::function type carries no argument names, so the dumps have to make them up from the
  // types: the GameObject* is shown as gameObject and the int as value.
  static void Each(std::function<bool(engine::GameObject*, int)> visit) { (void)visit; }
  static int Pick(int a) { return a; }
  // Registered under the name Pick as well, which gives that name two signatures for the overload
  // checks.
  static int PickNamed(const std::string& name, ProbeMode mode) {
    return int(mode) + int(name.size());
  }
};

// Doc describes whatever was registered just before it: the type itself right after Module,
// otherwise the latest Field or Method. Moving a Doc call therefore attaches its text to another
// member. A parameter written as a pair has a default and so is optional, as with keep and its
// true. The default of an enum parameter is given as its integer, 2 for Fast.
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
  ClassBuilder<ProbeMode>("ProbeMode")
      .Module("DocProbe")
      .Doc("How fast")
      .Enum("Slow", ProbeMode::Slow)
      .Enum("Fast", ProbeMode::Fast);
  ClassBuilder<ShapedProbe>("ShapedProbe")
      .Module("DocProbe")
      .Doc("Callbacks, overloads and enums")
      .Field("mode", &ShapedProbe::mode)
      .Doc("The mode")
      .Method("Each", &ShapedProbe::Each, {"visit"})
      .Doc("Visits")
      .Method("Pick", &ShapedProbe::Pick, {"index"})
      .Doc("Picks by index")
      .Method("Pick", &ShapedProbe::PickNamed, {"name", {"mode", int64_t(2)}})
      .Doc("Picks by name");
}

// A plain substring search: it pins down the exact punctuation and line breaks of a fragment but
// not where in the dump the fragment stands.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ApiDumpTest, MarkdownShowsNamesOptionalMarkersDescriptionsAndValueTypes) {
  std::string md = engine::reflect::DumpApiMarkdown();
  EXPECT_TRUE(Has(md, "## DocProbe.DocumentedProbe\n\nA probe with everything described\n"));
  EXPECT_TRUE(Has(md, "- `level`: int (rw) — How far it got\n"));
  // The parameter count has no default and is shown bare, while keep has one and gets brackets and
  // its value. Take needs an instance, so the line lacks the "static" that Raw shows.
  EXPECT_TRUE(Has(md, "- `Take(int count, [boolean keep = true])` -> int — Takes count\n"));
  // The newline directly after the return type also checks that a member without a description
  // leaves no dangling dash.
  EXPECT_TRUE(Has(md, "- static `Raw(int)` -> int\n")) << "unnamed parameters show their types";
  EXPECT_TRUE(Has(md, "## Value types"));
  EXPECT_TRUE(Has(md, "- `Rect` {x, y, width, height}"));
  EXPECT_TRUE(Has(md, "- `Color` {r, g, b, a}"));
  // The paged form splits the same content: value types are looked for on the index page, a
  // module's members on the page named after the module.
  auto pages = engine::reflect::DumpApiMarkdownPages();
  EXPECT_TRUE(Has(pages["index.md"], "- `Quaternion` {x, y, z, w}"));
  EXPECT_TRUE(Has(pages["DocProbe.md"], "Takes count"));
}

TEST(ApiDumpTest, AnnotationsNameParametersAndMarkOptionalOnes) {
  std::string lua = engine::reflect::DumpApiLuaAnnotations();
  // The colon before Take marks a method called on an instance. Raw, a static function, is
  // declared with a dot further down.
  EXPECT_TRUE(Has(lua,
                  "--- Takes count\n---@param count integer\n---@param keep? boolean # default: "
                  "true\n---@return integer\nfunction DocProbe.DocumentedProbe:Take(count, keep) "
                  "end\n"));
  EXPECT_TRUE(
      Has(lua, "--- A probe with everything described\n---@class DocProbe.DocumentedProbe\n"));
  EXPECT_TRUE(Has(lua, "---@field level integer # rw — How far it got\n"));
  // A Lua declaration needs an identifier for each parameter, so an unnamed one is numbered, here
  // p1, instead of showing its type as the Markdown does.
  EXPECT_TRUE(Has(lua, "function DocProbe.UndocumentedProbe.Raw(p1) end"));
  EXPECT_TRUE(Has(lua, "---@class Vector2\n---@field x number\n---@field y number\n"));
}

TEST(ApiDumpTest, AnnotationsTypeCallbacksEnumsAndOverloads) {
  std::string lua = engine::reflect::DumpApiLuaAnnotations();
  // The function line follows the parameter line directly, which checks that a void function gets
  // no return annotation.
  EXPECT_TRUE(Has(lua,
                  "---@param visit fun(gameObject: GameObject, value: integer): boolean\n"
                  "function DocProbe.ShapedProbe.Each(visit) end\n"))
      << "callbacks carry their shape";
  EXPECT_TRUE(Has(lua,
                  "---@enum DocProbe.ProbeMode\nDocProbe.ProbeMode = {\n  Slow = 0,\n"
                  "  Fast = 2,\n}\n"));
  EXPECT_TRUE(Has(lua, "---@field mode DocProbe.ProbeMode # rw — The mode\n"))
      << "an enum field names its enum";
  // The first registration of Pick becomes the declared function and the second its overload line.
  // The question mark on mode comes from its default, and its type is the enum although that
  // default was given as an integer.
  EXPECT_TRUE(Has(lua,
                  "--- Picks by index\n---@param index integer\n---@return integer\n"
                  "---@overload fun(name: string, mode?: DocProbe.ProbeMode): integer\n"
                  "function DocProbe.ShapedProbe.Pick(index) end\n"))
      << "one function per name, the other registrations as overloads";
  EXPECT_FALSE(Has(lua, "function DocProbe.ShapedProbe.Pick(name"));
  // A registered constructor appears to scripts as a static function called New, which is also the
  // name the gaps test uses for it.
  EXPECT_TRUE(Has(lua,
                  "---@return DocProbe.UndocumentedProbe\nfunction "
                  "DocProbe.UndocumentedProbe.New() end\n"))
      << "constructors are declared with what they make";
  EXPECT_TRUE(Has(lua, "\nfunction Main() end\n")) << "the entry points are declared";
  EXPECT_TRUE(Has(lua, "function coroutine.wait(seconds, co) end"))
      << "the prelude's helpers are declared";
  std::string md = engine::reflect::DumpApiMarkdown();
  EXPECT_TRUE(Has(md,
                  "- static `Each(function(GameObject gameObject, int value) -> boolean "
                  "visit)` — Visits\n"));
  EXPECT_TRUE(Has(md, "## Entry points a game defines\n"));
}

TEST(ApiDumpTest, LayoutSchemaDescribesComponentsByTheirFields) {
  std::string schema = engine::reflect::DumpLayoutSchema();
  EXPECT_TRUE(Has(schema, "\"$schema\": \"http://json-schema.org/draft-07/schema#\""));
  // Each component type dispatches to its own fields, which allow nothing else.
  EXPECT_TRUE(Has(schema,
                  "\"then\": {\n"
                  "            \"$ref\": \"#/definitions/component.Image\"\n"));
  size_t image = schema.find("\"component.Image\": {");
  ASSERT_NE(image, std::string::npos);
  // Cuts out the Image definition alone, so that another component's color field cannot satisfy
  // the checks below. It ends at the first closing brace indented by exactly four spaces; nested
  // objects close deeper and do not match. A change to the dump's indentation would need a change
  // here.
  std::string imageDef = schema.substr(image, schema.find("\n    },\n", image) - image);
  EXPECT_TRUE(Has(imageDef, "\"color\": {")) << imageDef;
  EXPECT_TRUE(Has(imageDef, "#/definitions/Color")) << imageDef;
  EXPECT_TRUE(Has(imageDef, "\"additionalProperties\": false")) << imageDef;
  // Colours may be written as a hash and six or eight hex digits: "#ff0000" matches, "#fff" does
  // not.
  EXPECT_TRUE(Has(schema, "\"pattern\": \"^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$\""));
}

TEST(ApiDumpTest, GapsListUndescribedMembersAndUnnamedParameters) {
  std::vector<std::string> probeGaps;
  for (const std::string& g : engine::reflect::ApiGaps())
    if (g.rfind("DocProbe.", 0) == 0) probeGaps.push_back(g);
  // The comparison includes the order: the type first, then its constructor, field and method, and
  // for Raw the missing names ahead of the missing description.
  EXPECT_EQ(probeGaps, (std::vector<std::string>{
                           "DocProbe.UndocumentedProbe: no description",
                           "DocProbe.UndocumentedProbe.New: no description",
                           "DocProbe.UndocumentedProbe.level: no description",
                           "DocProbe.UndocumentedProbe.Raw: parameters without names",
                           "DocProbe.UndocumentedProbe.Raw: no description",
                       }));
  for (const std::string& g : engine::reflect::ApiGaps())
    EXPECT_NE(g.rfind("DocProbe.ShapedProbe", 0), 0u) << g;
}

}  // namespace
