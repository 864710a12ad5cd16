// What the version controller hands the game's start to once AppConst.VersionInfo holds the
// version record: the game manager, which sits above the controller and is reached through
// this so that the controller need not know it.
#pragma once

namespace LuaFramework {

class StartHandoff {
 public:
  virtual void LoaingGame() = 0;

 protected:
  ~StartHandoff() = default;
};

}  // namespace LuaFramework
