// The script-visible interface, written from the type registry: Markdown for people and Lua
// language-server annotations for editors.
#pragma once

#include <string>

namespace engine::reflect {

std::string DumpApiMarkdown();
std::string DumpApiLuaAnnotations();

}  // namespace engine::reflect
