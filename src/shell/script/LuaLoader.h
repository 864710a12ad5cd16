// The machine's file loader: loose script files in development mode, text assets of the
// already loaded Lua bundles otherwise.
#pragma once

#include <optional>
#include <string>

namespace engine::lua {
class LuaState;
}

namespace LuaFramework {

class LuaLoader {
 public:
  // Becomes the loader of every script load of the machine (one loader at a time).
  explicit LuaLoader(engine::lua::LuaState& state);
  ~LuaLoader();
  LuaLoader(const LuaLoader&) = delete;
  LuaLoader& operator=(const LuaLoader&) = delete;

  // The script-name suffix, fixed at creation.
  std::string fileEndStr;

  // The bytes of a script ("Logic/Game", possibly with the suffix), or nothing (logged).
  std::optional<std::string> ReadFile(const std::string& fileName);
  // Development mode: the first search-path entry naming an existing file.
  std::optional<std::string> FindFile(const std::string& fileName) const;
  static std::string GetLuaBunndleName(const std::string& filePath);

 private:
  engine::lua::LuaState& state_;
};

}  // namespace LuaFramework
