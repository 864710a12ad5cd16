// The script-visible interface, written from the type registry: Markdown for people and Lua
// language-server annotations for editors.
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
// What the docs miss: script-visible classes and members without a description, methods whose
// parameters have no names ("LuaFramework.Util.md5: no description").
std::vector<std::string> ApiGaps();

}  // namespace engine::reflect
