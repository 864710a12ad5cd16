// A small checker of Lua language-server annotations: every type an annotation names must be
// a built-in type or one the text declares (---@class, ---@enum, ---@alias).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gstest {

// "api.lua:12: undeclared type 'Vector5' in ---@param", one per finding; empty when clean.
std::vector<std::string> CheckLuaAnnotations(std::string_view text, const std::string& file);

}  // namespace gstest
