// The script-visible interface, written from the type registry: Markdown for people, Lua
// language-server annotations for editors, and a JSON Schema of layout files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine::reflect {

std::string DumpApiMarkdown();
// One Markdown page per Lua module ("LuaFramework.md", "Global.md" for the top level) and
// an "index.md" linking them, by file name.
std::map<std::string, std::string> DumpApiMarkdownPages();
std::string DumpApiLuaAnnotations();
// A JSON Schema (draft-07) of layout documents: objects, their components by type, and
// each component's serialized fields with the forms the layout loader takes.
std::string DumpLayoutSchema();
// What the docs miss: script-visible classes and members without a description, methods whose
// parameters have no names ("LuaFramework.Util.md5: no description").
std::vector<std::string> ApiGaps();

// What scripts get that no registered class carries: functions and tables made in Lua (the
// prelude's helpers) and the functions the runtime calls that a game defines (its entry
// points). Each layer declares its own once at start-up; the dumps print them by title.
struct ScriptDeclarations {
  std::string title;     // a section heading: "Entry points a game defines"
  std::string markdown;  // the section's body
  std::string lua;       // annotations, written after the registered classes
};
void DeclareScriptGlobals(ScriptDeclarations declarations);

}  // namespace engine::reflect
